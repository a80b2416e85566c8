// mongo_aggregate(conn, source, columns [, group order]): the documents of a
// collection folded in the aggregate engine. The source is a collection (a
// String or a collection handle) or an Array [collection, filter Hash]. The
// columns Hash names fields:
//
//   value, sum, max, min, average    a field name or an Array of them; one
//                                    aggregate column each
//   count, total_count               any value (not read)
//   key                              a field name, an Array of them, or a Hash
//                                    of field name -> sort direction
//   group                            a field name or an Array of them
//   total                            one field name
//
// Every distinct field name is one column, numbered by its first mention.
// The server sorts the documents on the key fields (ascending for the name
// and Array forms) and leaves out _id; it computes nothing else.
#pragma once

#include <cstdint>

#include "database/mongo/mongo_library.h"
#include "engine/api.h"

namespace zolk {

struct aggregate_state;
class mongo_name_list;

// Reads the columns Hash's pairs into the state (column numbers by the
// name list) and appends one sort entry per key field to `sort`; the
// number of sort entries. The column count is left in state->column_count.
int32_t mongo_aggregate_collect(const value_pair* pairs, int32_t count, aggregate_state* state,
                                mongo_name_list* names, bson_t* sort);

namespace ops {
value_handle op_mongo_aggregate(op_node* node);  // 207
}  // namespace ops

}  // namespace zolk

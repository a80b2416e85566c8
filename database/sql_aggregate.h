// sql_aggregate(conn, sql, columns [, group order]): one query on a relational
// Connection folded in the aggregate engine. The columns Hash names columns by
// their 1-based place in the select list:
//
//   key, group                       a column number or an Array of them
//   value, sum, max, min, average    the same; one aggregate column each
//   count, total_count               any value (not read)
//   total                            one column number
//
// The aggregate columns follow the order of the columns Hash's pairs. A group order
// is an Array of groups, each an Array of parts or one bare part (Integer,
// Float, String, undefined, true, false, null). The query must sort its
// rows by the key columns.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

struct aggregate_state;

// Fills the column part of the state from the Hash's pairs. EVAL 6390 for a
// key that is no aggregate function, 6375 for a column that is no Integer
// of at least 1 and for 512 columns or more of one list.
void aggregate_parse_spec(const value_pair* pairs, int32_t count, aggregate_state* state);

namespace ops {
value_handle op_sql_aggregate(op_node* node);  // 194
}  // namespace ops

}  // namespace zolk

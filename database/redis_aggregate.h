// redis_aggregate(conn, key_pattern, columns [, group order]): the keys of a
// pattern folded in the aggregate engine, one row per key. Column 0 of a
// row is the key's value, column n (1 and up) segment n's value. The columns
// Hash names them as redis_get does (a segment index, "+n" / "-n" with a
// direction, or the value):
//
//   key, group                  an index or an Array of them
//   sum, max, min, average      the same; one aggregate column each
//   count, total_count          any value (not read)
//   total                       one index
//
// The key segments and then the group segments, in the Hash's order with their
// directions, are the outermost loops of the walk, so the keys arrive in
// the order the control break needs; a segment named twice among them
// raises 6105. A group order is an Array of groups, each a String or an
// Array of Strings.
#pragma once

#include "engine/value_cells.h"

namespace zolk::ops {

value_handle op_redis_aggregate(op_node* node);  // 222

}  // namespace zolk::ops

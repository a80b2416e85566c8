// The Redis key statements: redis_keys lists the keys a pattern expands to
// and redis_delete deletes them (no key is looked at: the keys are the
// expansion, whether they exist or not); redis_lremove removes values from
// a list and redis_linsert merges values into a list kept ascending.
#pragma once

#include "engine/value_cells.h"

namespace zolk::ops {

value_handle op_redis_keys(op_node* node);     // 223 redis_keys(conn, pattern [, binds])
value_handle op_redis_delete(op_node* node);   // 225 redis_delete(conn, pattern [, binds])
value_handle op_redis_lremove(op_node* node);  // 226 redis_lremove(conn, list key, value or values)
value_handle op_redis_linsert(op_node* node);  // 227 redis_linsert(conn, list key, value or values)

}  // namespace zolk::ops

// The Redis read statements: redis_get returns a row of chosen segments
// and the value for every key of a pattern.
#pragma once

#include "engine/value_cells.h"

namespace zolk::ops {

value_handle op_redis_get(op_node* node);  // 220 redis_get(conn, key_pattern [, columns])

}  // namespace zolk::ops

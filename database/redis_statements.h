// The Redis command statements: redis_command sends commands written by
// the script (alone, as a list, or once per bound row or value);
// redis_execute sends a prefix followed by the bound parts of many rows,
// in batches.
#pragma once

#include "engine/value_cells.h"

namespace zolk::ops {

value_handle op_redis_command(op_node* node);  // 221 redis_command(conn, command [, binds])
value_handle op_redis_execute(op_node* node);  // 224 redis_execute(conn, prefix, command, binds)

}  // namespace zolk::ops

// The Redis read statements: redis_get returns a row of chosen segments
// and the value for every key of a pattern (record_hash and record_map on
// Redis in redis_record_statements.h).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

struct Connection;

// The open Redis Connection of the statement's first operand; anything else
// raises EVAL `code` "データベース接続不正".
Connection* redis_connection_operand(op_node* node, uint32_t code);

struct redis_value_error {
  uint32_t code;
  const char* message;
};

// The value of a key from its GET reply (a temporary, of the reply's kind):
// a String, Array, Integer, Float or null (no such key); a status gives
// undefined, a map a Hash where allowed. Any other reply raises `error`.
value_handle redis_key_value(value_handle reply, uint8_t kind, bool map_allowed, const redis_value_error& error);

namespace ops {

value_handle op_redis_get(op_node* node);  // 220 redis_get(conn, key_pattern [, columns])

}  // namespace ops

}  // namespace zolk

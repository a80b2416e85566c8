// Bound key patterns of redis_keys and redis_delete: a pattern String whose
// bind markers ('%' and an optional N outside quotes) take bound values,
// expanded once per value or row of binds.
//
// The segments are found in the pattern as written, markers in place; then
// every value becomes text of the segment it stands in. In a plain segment
// or a list key its bytes are plain bytes (':', brackets, braces, '$' and
// quotes included; a blank in a plain segment raises 6470); in an
// expression segment a String, alone or as an Array element, is written as
// a double-quoted script literal, so a value never runs as script code nor
// adds segments or references.
#pragma once

#include <cstdint>

#include "database/redis_key_pattern.h"
#include "engine/value_cells.h"

namespace zolk {

// The codes one statement raises for its Connection and binds.
struct redis_bind_codes {
  uint32_t connection;  // "データベース接続不正"
  uint32_t unbound;     // markers but no binds, with unbound_message
  const char* unbound_message;
  uint32_t no_marker;   // binds but no marker
  uint32_t not_array;   // binds that are not an Array
  uint32_t empty;       // an empty binds Array
  uint32_t flat_index;  // flat values with a marker other than 1
  uint32_t flat_array;  // an Array among flat values
  uint32_t row_array;   // a row that is not an Array
};

// Evaluates the statement's pattern and optional binds (operands 1 and 2;
// `c` is the Connection of operand 0), binds every value or row, all
// checked before any command goes out, and walks the keys of each bound
// pattern in bind order.
void redis_parse_key_pattern_bound(op_node* node, Connection* c, const redis_bind_codes& codes, void* user,
                                   redis_key_callback callback);

}  // namespace zolk

// Making scalar values: integers, floats and strings (new temporaries).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"
#include "engine/value_store.h"

namespace zolk {

value_handle integer_create(int32_t value);
value_handle float_create(double value);  // subtype 0, a number

// A new string of the bytes: capacity field length + 8, a NUL-terminated
// text block of length + 12 bytes.
value_handle string_create(const char* text, uint32_t length);
// A new string of two texts joined, made with one allocation.
value_handle string_create_joined(const char* a, uint32_t a_length, const char* b,
                                  uint32_t b_length);
// Appends bytes to the string s itself (its length and capacity field become
// those of a string made from the joined text). Only for a string no other
// holder can see: the caller checks that. The text block keeps hidden spare
// room, at least doubling when it has to move, so a run of appends costs
// linear time; `text` may lie in s's own block.
void string_append(value_handle s, const char* text, uint32_t length);
// The NUL-terminated text of a string value and its length in bytes.
const char* string_text(value_handle s, uint32_t* length);

inline int32_t integer_value(value_handle h) { return cell_as<integer_cell>(h)->value; }
inline double float_value(value_handle h) { return cell_as<float_cell>(h)->value; }

constexpr bool is_number_kind(value_kind k) {
  return k == value_kind::integer || k == value_kind::float_;
}
// The value of an Integer or a Float as a double.
inline double number_value(value_handle h) {
  return kind_of(h) == value_kind::integer ? integer_value(h) : float_value(h);
}

}  // namespace zolk

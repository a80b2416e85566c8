// The number reader shared by the tokenizer (number literals) and the
// value-to-text code (a string's number): decimal digits with an optional
// fraction and exponent, or 0x and hexadecimal digits. A malformed number
// raises PARSE 1405.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a number: 1 for a float (*f set), 0 for an integer (*i set); *text
// moves to the first character after it; the sign (1 or -1) multiplies it.
int parse_number_text(const char** text, double* f, int64_t* i, int32_t sign);
// A new integer_cell (magnitude below 2^32, low 32 bits) or float_cell.
const char* parse_number_literal(const char* text, value_handle* out, int32_t sign);

}  // namespace zolk

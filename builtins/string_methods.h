// The String methods that take no pattern: characters, search, slices, case,
// padding, trimming and repetition. Positions and lengths count characters
// (the `length` member counts bytes).
#pragma once

#include <cstdint>

#include "builtins/utf8_chars.h"
#include "engine/value_cells.h"

namespace zolk {

// The character at the index of the first argument (a missing or non-Integer
// one counts as 0), or nullptr when the index is negative or past the text.
const char* string_char_ptr(string_cell* receiver, const value_handle* args, int32_t count);

value_handle string_charAt(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_charCodeAt(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_concat(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_indexOf(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_lastIndexOf(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_slice(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_substr(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_substring(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_toLowerCase(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_toUpperCase(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_padEnd(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_padStart(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_includes(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_startsWith(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_endsWith(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_repeat(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_localeCompare(string_cell* receiver, const value_handle* args,
                                  int32_t count);

// Trimming: the strip routines narrow [*begin, *end) of the text past its
// blanks (TAB, LF, CR, space); string_trim_with applies one to the receiver.
using string_strip = void (*)(const char* text, uint32_t* begin, uint32_t* end);
void string_strip_left(const char* text, uint32_t* begin, uint32_t* end);
void string_strip_right(const char* text, uint32_t* begin, uint32_t* end);
void string_strip_both(const char* text, uint32_t* begin, uint32_t* end);
// A temporary receiver is trimmed in place and returned; a held one gives a
// new String.
value_handle string_trim_with(string_cell* receiver, string_strip strip);
value_handle string_trim(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_trimStart(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_trimEnd(string_cell* receiver, const value_handle* args, int32_t count);

}  // namespace zolk

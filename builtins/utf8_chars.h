// Walking UTF-8 texts by characters, as the String methods count them: the
// lead byte alone gives a character's length, and a sequence cut short by the
// terminating NUL ends the walk before it.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// Bytes in the character that the lead byte begins (1-6; lone continuation
// bytes and 0xFE-0xFF are one byte each). 0 for the NUL.
int32_t utf8_lead_bytes(unsigned char lead);

// Bytes in the character at p; 0 at the NUL or at a sequence it cuts short.
int32_t utf8_char_bytes(const char* p);

// The number of characters that begin in the first n bytes; stops at the
// terminating NUL. n must not run past that NUL's byte; runs of ASCII are
// counted a word at a time.
int32_t utf8_count_chars(const char* text, int32_t n);

// The position after n characters, or the end of the text when it is shorter.
const char* utf8_skip_chars(const char* text, int32_t n);

// The same over a text of known byte length (text[length] is its NUL): runs
// of ASCII are stepped over a word at a time. *skipped, when given, gets the
// number of characters actually stepped over.
const char* utf8_skip_chars_within(const char* text, uint32_t length, int64_t n,
                                   int64_t* skipped);

// A new String of the count characters that follow the character offset in a
// text of known byte length.
value_handle string_new_substring(const char* text, uint32_t length, int64_t offset,
                                  int64_t count);

}  // namespace zolk

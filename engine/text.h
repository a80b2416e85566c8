// Text utilities: message excerpts, quote-aware scanning, comment removal,
// UTF-8 / UTF-16 conversion, library paths and the growable text_buffer.
#pragma once

#include <cstdint>

namespace zolk {

// A growable text over storage its owner supplies (heap flag 0) until it
// first grows onto the heap (heap flag 1). Owners write at data + length,
// advance length, and free data with text_buffer_free when done.
struct text_buffer {
  int32_t capacity;
  int32_t length;
  int32_t heap;
  char* data;
};

void text_buffer_init(text_buffer* tb, char* storage, int32_t capacity);
void text_buffer_reserve(text_buffer* tb, uint32_t need);
void text_buffer_append(text_buffer* tb, const char* text, uint32_t length);
void text_buffer_free(text_buffer* tb);

// An excerpt of text for a message, cut at a line end or after max_chars
// characters (or 510 bytes). Each call returns its own storage from a small
// ring, so one message may hold several excerpts.
const char* text_snippet(const char* text, int32_t max_chars);

// 1 when position lies inside a quoted run ("...", '...', `...`) that began
// at or after scan_start; the quote character is stored in *quote.
int text_in_quote(const char* scan_start, const char* position, char* quote);
// The first c outside every quoted run and not preceded by a backslash.
const char* find_char_unquoted(const char* text, char c);
// Given the text just after an opening bracket, its matching closing one.
const char* find_closing(const char* text, char close, char open);
// Blanks comments in place, keeping line feeds; PARSE 1580 when a block
// comment is not closed.
void strip_comments(char* text);

// The value of a hexadecimal digit (either case), -1 for any other byte.
int hex_digit_value(char c);

// Bytes in the UTF-8 character that lead byte b begins (1-6); bytes that
// begin no sequence, the NUL included, count as one-byte characters.
int32_t utf8_char_length(unsigned char b);
// The UTF-8 form of a code point below 0x110000 at out; its byte count (1-4).
int32_t utf8_encode(uint32_t code_point, char* out);

int32_t wide_to_multi(const char16_t* units, int32_t count, char* out, int32_t capacity);
int32_t MultiToWide(const char* bytes, int32_t count, char16_t* out, int32_t capacity);

// The path with every '/' written as '\' (cut at 255 bytes).
const char* path_to_backslash(const char* path);

}  // namespace zolk

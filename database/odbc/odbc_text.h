// Column buffers and text conversions of the ODBC driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/odbc/odbc_library.h"

namespace zolk {

// A column's row_record type, whether it is fetched as UTF-16, and the
// bytes of its buffer (bound with 4 more).
struct odbc_column {
  uint8_t type;
  bool wide;
  size_t buffer;
};

constexpr size_t odbc_buffer_limit = size_t{1} << 20;

// The mapping by the SQL type that SQLDescribeColW reports. A character
// column takes size x 4 + 8 bytes; a size of 0, or a buffer over 1 MiB,
// takes 1 MiB.
odbc_column odbc_column_of(SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits);

// 0 when the text (up to a NUL) is pure ASCII, -1 when it is taken as
// UTF-8, else the length of the UTF-8 text written to out (at most
// capacity bytes, NUL-terminated) converted from the ANSI code page.
int32_t odbc_text_convert(const char* text, int32_t length, char* out, int32_t capacity);

// The UTF-16 form of a bind value's UTF-8 bytes at out (capacity units,
// the closing zero included), characters above U+FFFF as surrogate pairs;
// a byte that starts no sequence becomes U+FFFD. Returns the units.
int32_t odbc_utf8_to_wide(const char* bytes, int32_t count, char16_t* out, int32_t capacity);

// The UTF-8 form of length bytes of ANSI code page text at out (capacity
// bytes and a NUL); its length.
int32_t odbc_ansi_to_utf8(const char* text, int32_t length, char* out, int32_t capacity);

}  // namespace zolk

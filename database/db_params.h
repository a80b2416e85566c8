// Connect texts of key=value parts separated by ';', read into the value
// buffers of the keys a driver knows (the Oracle, PostgreSQL and ODBC
// connects).
#pragma once

#include <cstdint>

namespace zolk {

// keys: fixed-width columns, each key left-aligned and padded with blanks.
// A known key's value (blanks cut) goes NUL-terminated into values[column]
// and its length into lengths[column]; a key given twice keeps the last
// value, an unknown key or a part without '=' is ignored. A value of
// buffer_size - 2 bytes or more raises EVAL 1600.
void db_param_list(const char* text, const char* keys, uint32_t width, char* const* values,
                   uint32_t buffer_size, int32_t* lengths);

// One key=value part of that length.
void db_param_pair(const char* part, uint32_t length, const char* keys, uint32_t width,
                   char* const* values, uint32_t buffer_size, int32_t* lengths);

}  // namespace zolk

// Bind values to ODBC parameters: ASCII texts in place as SQL_C_CHAR,
// others through one conversion buffer per operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/odbc/odbc_library.h"

namespace zolk {

struct sql_object;
struct bind_buffer;
class odbc_statement;

// The parameters of one operation: an indicator per position and the
// conversion buffer, sized once from the bind buffers' wide sizes (nothing
// is allocated when every value is ASCII).
// A parameter is described once per operation: the driver manager refuses
// SQLDescribeParam on a statement that has been executed.
struct parameter_description {
  bool described = false;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
};

struct odbc_parameters {
  SQLLEN indicators[256];
  parameter_description descriptions[256];
  std::vector<char16_t> conversion;
  size_t offset = 0;  // bytes used in the conversion buffer

  explicit odbc_parameters(int64_t wide_bytes);
};

// Binds one placeholder: the value at the slot to the position (from 0).
void odbc_bind_param(const odbc_statement& s, const bind_buffer& b, odbc_parameters* p, uint32_t slot,
                     int32_t position);

// Prepares the driver text (the prepare code) and checks that the driver
// counts as many parameters as the text has placeholders (the count code).
void odbc_prepare(const odbc_statement& s, const sql_object& sql, uint32_t prepare_code, uint32_t count_code);

// Binds the placeholders of one category (numbered or not) from the buffer,
// slot = base + the placeholder's index within its category.
void odbc_bind_placeholders(const odbc_statement& s, const sql_object& sql, const bind_buffer& b,
                            odbc_parameters* p, bool numbered, uint32_t base);

}  // namespace zolk

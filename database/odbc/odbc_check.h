// What the ODBC driver's operations share: the Connection's handles, the
// diagnostics check, and a statement handle freed on every way out.
#pragma once

#include <cstdint>

#include "database/odbc/odbc_library.h"

namespace zolk {

struct Connection;

// The Connection's handles: the kind's table, environment, connection.
odbc_function_table& odbc_table(const Connection* c);
SQLHANDLE odbc_env(const Connection* c);
SQLHANDLE odbc_dbc(const Connection* c);

constexpr uint32_t odbc_message_size = 2048;

// The message of a failed call: the text, then "\nstatus=%s\n" for each
// diagnostic record with a message (at most five calls), UTF-8 cut at a
// character boundary, at most odbc_message_size - 1 bytes.
void odbc_message(const odbc_function_table& t, const char* text, SQLSMALLINT type, SQLHANDLE handle,
                  char* out /* odbc_message_size */);

// Raises EVAL code with the message unless rc is SQL_SUCCESS or
// SQL_SUCCESS_WITH_INFO.
void odbc_check(const odbc_function_table& t, SQLRETURN rc, uint32_t code, const char* text, SQLSMALLINT type,
                SQLHANDLE handle);

// A statement handle allocated on the connection (its code when refused);
// freed unchecked when the guard ends without free().
class odbc_statement {
 public:
  odbc_statement(const Connection* c, uint32_t code);
  ~odbc_statement();
  odbc_statement(const odbc_statement&) = delete;
  odbc_statement& operator=(const odbc_statement&) = delete;

  SQLHANDLE get() const { return handle_; }
  const odbc_function_table& table() const { return t_; }
  // Checks rc as odbc_check does on this statement.
  void check(SQLRETURN rc, uint32_t code, const char* text) const;
  // SQLFreeHandle checked with the code.
  void free(uint32_t code);

 private:
  const odbc_function_table& t_;
  SQLHANDLE handle_ = nullptr;
};

}  // namespace zolk

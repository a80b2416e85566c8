// The diagnostics of failed ODBC calls and the statement guard.
#include "database/odbc/odbc_check.h"

#include <cstring>

#include "database/connections.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Turns failed ODBC return codes into EVAL errors and owns the statement handle of one operation.
// A failed code goes through odbc_check to odbc_message, which joins the caller's text with the
// driver's diagnostic records in a fixed buffer, and the result is raised. The diagnostics belong
// to the handle that failed, so they must be read before it is freed or used for another call.
// odbc_statement passes its own handle to this path, except when its allocation fails and the
// connection's handle serves instead.
constexpr SQLSMALLINT diag_message_units = 512;
constexpr int32_t diag_text_size = 1024;
constexpr SQLSMALLINT diag_call_limit = 5;

// Appends bytes while they fit, keeping room for the closing NUL; the
// caller cuts UTF-8 itself.
void append(char* out, size_t* used, const char* text, size_t n) {
  // One byte stays free for the NUL: with 2040 used and 20 to add, n becomes 7 and the NUL lands
  // at index 2047, the last one.
  if (*used + n >= odbc_message_size) n = odbc_message_size - 1 - *used;
  std::memcpy(out + *used, text, n);
  *used += n;
  out[*used] = '\0';
}

}  // namespace

// These slots are filled by odbc_connect_database: 0 holds the function table, 1 the environment
// and 2 the connection.
odbc_function_table& odbc_table(const Connection* c) { return *static_cast<odbc_function_table*>(c->handles[0]); }
SQLHANDLE odbc_env(const Connection* c) { return c->handles[1]; }
SQLHANDLE odbc_dbc(const Connection* c) { return c->handles[2]; }

void odbc_message(const odbc_function_table& t, const char* text, SQLSMALLINT type, SQLHANDLE handle,
                  char* out) {
  size_t used = 0;
  out[0] = '\0';
  append(out, &used, text, std::strlen(text));
  for (SQLSMALLINT record = 1; record <= diag_call_limit; record++) {
    SQLWCHAR state[8] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[diag_message_units + 1] = {};
    SQLSMALLINT units = 0;
    SQLRETURN rc = t.SQLGetDiagRecW(type, handle, record, state, &native, message, diag_message_units, &units);
    if (!sql_succeeded(rc)) break;
    // A record without a message adds nothing but still counts toward the call limit.
    if (message[0] == 0) continue;
    char status[diag_text_size + 1];
    int32_t n = wide_to_multi(message, diag_message_units, status, diag_text_size);
    // Whole characters only: the line and its diagnostic fit, or the
    // diagnostic is cut where wide_to_multi would cut it to the room left.
    size_t room = odbc_message_size - 1 - used;
    // Nine bytes are the 8 of the status marker plus the closing newline.
    if (room < 9) break;
    append(out, &used, "\nstatus=", 8);
    room -= 8;
    // The extra 1 is that newline. With 2000 bytes used, 39 remain after the marker, so a 60-byte
    // diagnostic is cut to at most 38 and the total ends at 2047.
    if (static_cast<size_t>(n) + 1 > room) n = wide_to_multi(message, diag_message_units, status,
                                                           static_cast<int32_t>(room - 1));
    append(out, &used, status, static_cast<size_t>(n));
    append(out, &used, "\n", 1);
  }
}

void odbc_check(const odbc_function_table& t, SQLRETURN rc, uint32_t code, const char* text, SQLSMALLINT type,
                SQLHANDLE handle) {
  if (sql_succeeded(rc)) return;
  char message[odbc_message_size];
  odbc_message(t, text, type, handle, message);
  // The message goes in as an argument, so a percent sign in a driver's text is not read as a
  // format.
  raise_eval_error(code, "%s", message);
}

odbc_statement::odbc_statement(const Connection* c, uint32_t code) : t_(odbc_table(c)) {
  SQLRETURN rc = t_.SQLAllocHandle(sql_handle_stmt, odbc_dbc(c), &handle_);
  if (!sql_succeeded(rc)) handle_ = nullptr;
  odbc_check(t_, rc, code, "SQLAllocHandle(main) Failed", sql_handle_dbc, odbc_dbc(c));
}

odbc_statement::~odbc_statement() {
  if (handle_ != nullptr) t_.SQLFreeHandle(sql_handle_stmt, handle_);
}

void odbc_statement::check(SQLRETURN rc, uint32_t code, const char* text) const {
  odbc_check(t_, rc, code, text, sql_handle_stmt, handle_);
}

void odbc_statement::free(uint32_t code) {
  SQLRETURN rc = t_.SQLFreeHandle(sql_handle_stmt, handle_);
  // Cleared only on success, so the destructor does not free it twice. After a failure the handle
  // is still needed for the diagnostics in check.
  if (sql_succeeded(rc)) handle_ = nullptr;
  check(rc, code, "SQLFreeHandle Failed");
}

}  // namespace zolk

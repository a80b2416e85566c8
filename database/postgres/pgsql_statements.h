// What the PostgreSQL driver's operations share: the connection handle, a
// result cleared on every way out, the names of prepared statements and the
// parameter arrays of their executions.
#pragma once

#include <cstdint>

#include "database/postgres/pgsql_library.h"

namespace zolk {

struct Connection;
struct sql_object;
struct bind_buffer;

PGconn* pgsql_handle(const Connection* c);

// "<call>(<PQerrorMessage>)" raised with the code; the library's text is
// data, never a format.
[[noreturn]] void raise_pgsql(uint32_t code, const char* call, PGconn* conn);

// A result, cleared when the guard ends (by return, raise or jump).
class pg_result {
 public:
  explicit pg_result(PGresult* r) : r_(r) {}
  ~pg_result() { pq.clear(r_); }
  pg_result(const pg_result&) = delete;
  pg_result& operator=(const pg_result&) = delete;

  PGresult* get() const { return r_; }
  int status() const { return pq.resultStatus(r_); }
  // atoi of PQcmdTuples: 0 when empty.
  int32_t affected_rows() const;

 private:
  PGresult* r_;
};

// Whether an exec_sql_bind1, an exec_sql_bind or a select prepared it.
enum class statement_use : uint8_t { bind1, bind, select };

// A new name for a prepared statement: the process-wide statement counter
// is incremented first and written whole ("bind_01_%u", "bind_02_%u",
// "select_%u"), so no name is used twice in a process.
constexpr uint32_t statement_name_size = 32;
void pgsql_statement_name(statement_use use, char* name /* statement_name_size */);

// One prepared execution's parameters, one per placeholder in text order:
// the bind text by pointer (NUL-terminated; the empty text stays the empty
// text) and its length, text format.
struct pg_parameters {
  int count = 0;
  const char* values[256];
  int lengths[256];

  // The entries of the placeholders of the category wanted (numbered or
  // not), slot = base + the placeholder's index within its category.
  void fill(const sql_object& sql, const bind_buffer& binds, bool numbered, uint32_t base);
};

// PQprepare of the driver text under the name, with parameter types 0 (the
// server infers them) or varchar; a status other than PGRES_COMMAND_OK
// raises the code with the call's name.
void pgsql_prepare(PGconn* conn, const char* name, const sql_object& sql, bool varchar_types,
                   uint32_t code, const char* call);

// PQexecPrepared with text results.
PGresult* pgsql_exec_prepared(PGconn* conn, const char* name, const pg_parameters& p);

}  // namespace zolk

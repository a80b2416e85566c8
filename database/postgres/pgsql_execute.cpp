// The execute forms on PostgreSQL: a text without placeholders run as it
// stands, one prepared execution, and one per bind row.
#include "database/binds.h"
#include "database/postgres/pgsql_operations.h"
#include "database/postgres/pgsql_statements.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

namespace {

// One execution; only PGRES_COMMAND_OK passes (a statement that returns
// rows raises too, although the server ran it).
int32_t exec_prepared_command(PGconn* conn, const char* name, const pg_parameters& p, uint32_t code) {
  pg_result r(pgsql_exec_prepared(conn, name, p));
  if (r.status() != pg_command_ok) raise_pgsql(code, "PQexecPrepared(pgsql_sql_bind1)", conn);
  return r.affected_rows();
}

// The variable and expression parameters filled, the text prepared under a
// new name with the types left to the server.
void prepare_command(PGconn* conn, const sql_object& sql, const bind_buffer& vars, statement_use use,
                     uint32_t code, pg_parameters* p, char* name) {
  p->fill(sql, vars, false, 0);
  pgsql_statement_name(use, name);
  pgsql_prepare(conn, name, sql, false, code, "PQprepare(pgsql_sql_bind1)");
}

}  // namespace

int32_t pgsql_sql_only(Connection* c, const sql_object& sql) {
  PGconn* conn = pgsql_handle(c);
  pg_result r(pq.exec(conn, sql.text));
  if (r.status() != pg_command_ok) raise_pgsql(4135, "pgsql_sql_only", conn);
  return r.affected_rows();
}

int32_t pgsql_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  PGconn* conn = pgsql_handle(c);
  pg_parameters p;
  char name[statement_name_size];
  prepare_command(conn, sql, vars, statement_use::bind1, 4140, &p, name);
  return exec_prepared_command(conn, name, p, 4145);
}

int32_t pgsql_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars, const bind_buffer& rows,
                       int32_t row_count) {
  PGconn* conn = pgsql_handle(c);
  pg_parameters p;
  char name[statement_name_size];
  prepare_command(conn, sql, vars, statement_use::bind, 4150, &p, name);
  int32_t sum = 0;
  for (int32_t r = 0; r < row_count; r++) {
    p.fill(sql, rows, true, static_cast<uint32_t>(r) * sql.numbered_count);
    sum += exec_prepared_command(conn, name, p, 4155);
  }
  return sum;
}

}  // namespace zolk

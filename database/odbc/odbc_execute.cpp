// The execute forms on ODBC: a text without placeholders run directly, one
// prepared execution, and one per bind row. SQL_NO_DATA from an execution
// (an update or delete that touched no row) is success with 0 rows.
#include "database/binds.h"
#include "database/connections.h"
#include "database/odbc/odbc_binds.h"
#include "database/odbc/odbc_check.h"
#include "database/odbc/odbc_operations.h"
#include "database/sql_compiler.h"

namespace zolk {

namespace {

// The rows of an execution that ran (rc already past SQL_NO_DATA).
int32_t row_count(const odbc_statement& s, SQLRETURN rc, uint32_t exec_code, const char* exec_text,
                  uint32_t count_code) {
  if (rc == sql_no_data) return 0;
  s.check(rc, exec_code, exec_text);
  SQLLEN rows = 0;
  s.check(s.table().SQLRowCount(s.get(), &rows), count_code, "SQLRowCount Failed");
  return static_cast<int32_t>(rows);
}

void reset_params(const odbc_statement& s, uint32_t code) {
  s.check(s.table().SQLFreeStmt(s.get(), sql_reset_params), code, "SQLFreeStmt Failed");
}

int64_t wide_bytes(const bind_buffer& b) { return b.wide_size > 0 ? b.wide_size : 0; }

}  // namespace

int32_t odbc_exec_sql_only(Connection* c, const sql_object& sql) {
  odbc_statement s(c, 3685);
  SQLRETURN rc = s.table().SQLExecDirectW(s.get(), reinterpret_cast<const SQLWCHAR*>(sql.text), sql_nts);
  int32_t rows = row_count(s, rc, 3690, "SQLExecDirectW Failed", 3697);
  s.free(3700);
  return rows;
}

int32_t odbc_exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  odbc_statement s(c, 3705);
  odbc_prepare(s, sql, 3710, 3720);
  odbc_parameters p(wide_bytes(vars));
  odbc_bind_placeholders(s, sql, vars, &p, false, 0);
  int32_t rows = row_count(s, s.table().SQLExecute(s.get()), 3725, "SQLExecute Failed", 3727);
  reset_params(s, 3730);
  s.free(3735);
  return rows;
}

int32_t odbc_exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars, const bind_buffer& rows,
                           int32_t bind_rows) {
  odbc_statement s(c, 3740);
  odbc_prepare(s, sql, 3745, 3755);
  odbc_parameters p(wide_bytes(vars) + wide_bytes(rows));
  odbc_bind_placeholders(s, sql, vars, &p, false, 0);
  size_t remembered = p.offset;
  int32_t sum = 0;
  for (int32_t r = 0; r < bind_rows; r++) {
    p.offset = remembered;
    odbc_bind_placeholders(s, sql, rows, &p, true, static_cast<uint32_t>(r) * sql.numbered_count);
    sum += row_count(s, s.table().SQLExecute(s.get()), 3760, "SQLExecute Failed", 3762);
  }
  reset_params(s, 3765);
  s.free(3770);
  return sum;
}

}  // namespace zolk

// The switch on db_kind of every driver operation.
#include "database/driver_dispatch.h"

#include "database/connections.h"
#include "database/redis/redis_connect.h"
#include "database/sqlite/sqlite_driver.h"
#include "engine/errors.h"

namespace zolk {

namespace {

[[noreturn]] void raise_kind_error(uint32_t code) { raise_eval_error(code, "データベースの指定不正"); }

// Script code run by the binds may have closed the Connection meanwhile.
void check_open(const Connection* c) {
  if (!connection_is_open(c)) raise_eval_error(1255, "データベース接続不正");
}

}  // namespace

bool driver_built(uint8_t kind) { return kind == db_sqlite || kind == db_redis; }

void connect_database(Connection* c, const char* library, const char* connect_text) {
  switch (c->kind) {
    case db_sqlite: return sqlite_connect(c, library, connect_text);
    case db_redis: return redis_connect(c, library, connect_text);
    default: raise_kind_error(3010);
  }
}

void close_database(Connection* c, uint32_t commit) {
  switch (c->kind) {
    case db_sqlite: sqlite_close_database(c, commit); break;
    case db_redis: redis_close(c); break;  // the mode plays no part
    default: raise_kind_error(3015);
  }
  connection_table_remove(c);
}

int32_t exec_sql_only(Connection* c, const sql_object& sql) {
  check_open(c);
  if (c->kind != db_sqlite) raise_kind_error(3020);
  return sqlite_exec_sql_only(c, sql);
}

int32_t exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  check_open(c);
  if (c->kind != db_sqlite) raise_kind_error(3025);
  return sqlite_exec_sql_bind1(c, sql, vars);
}

int32_t exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                      const bind_buffer& rows, int32_t row_count) {
  check_open(c);
  if (c->kind != db_sqlite) raise_kind_error(3030);
  return sqlite_exec_sql_bind(c, sql, vars, rows, row_count);
}

int32_t exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                    row_record* record, void* target) {
  check_open(c);
  if (c->kind != db_sqlite) raise_kind_error(3035);
  return sqlite_exec_select(c, sql, mode, binds, record, target);
}

}  // namespace zolk

// Picking the driver of every driver operation.
#include "database/driver_dispatch.h"

#include "database/connections.h"
#include "engine/errors.h"

namespace zolk {

namespace {

[[noreturn]] void raise_kind_error(uint32_t code) { raise_eval_error(code, "データベースの指定不正"); }

// Script code run by the binds may have closed the Connection meanwhile.
void check_open(const Connection* c) {
  if (!connection_is_open(c)) raise_eval_error(1255, "データベース接続不正");
}

// The driver of the Connection's kind, when it has the operation.
template <typename Operation>
const db_driver_operations& driver_with(const Connection* c, Operation db_driver_operations::*operation,
                                        uint32_t code) {
  const db_driver_operations* d = c->kind < db_kind_count ? db_drivers[c->kind] : nullptr;
  if (d == nullptr || d->*operation == nullptr) raise_kind_error(code);
  return *d;
}

}  // namespace

bool driver_built(uint8_t kind) { return kind < db_kind_count && db_drivers[kind] != nullptr; }

void connect_database(Connection* c, const char* library, const char* connect_text) {
  driver_with(c, &db_driver_operations::connect, 3010).connect(c, library, connect_text);
}

void close_database(Connection* c, uint32_t commit) {
  driver_with(c, &db_driver_operations::close, 3015).close(c, commit);
  connection_table_remove(c);
}

void rollback_database(Connection* c) {
  const db_driver_operations* d = c->kind < db_kind_count ? db_drivers[c->kind] : nullptr;
  if (d != nullptr && d->rollback != nullptr) d->rollback(c);
}

int32_t exec_sql_only(Connection* c, const sql_object& sql) {
  check_open(c);
  return driver_with(c, &db_driver_operations::exec_sql_only, 3020).exec_sql_only(c, sql);
}

int32_t exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  check_open(c);
  return driver_with(c, &db_driver_operations::exec_sql_bind1, 3025).exec_sql_bind1(c, sql, vars);
}

int32_t exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                      const bind_buffer& rows, int32_t row_count) {
  check_open(c);
  return driver_with(c, &db_driver_operations::exec_sql_bind, 3030).exec_sql_bind(c, sql, vars, rows, row_count);
}

int32_t exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                    row_record* record, void* target) {
  check_open(c);
  return driver_with(c, &db_driver_operations::exec_select, 3035)
      .exec_select(c, sql, mode, binds, record, target);
}

}  // namespace zolk

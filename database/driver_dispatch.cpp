// Picking the driver of a Connection.
#include "database/driver_dispatch.h"

#include "database/connections.h"
#include "engine/errors.h"

namespace zolk {

namespace {

// The driver of the Connection's kind, or the code's error.
const db_driver& driver_of(const Connection* c, uint32_t code) {
  const db_driver* d = c->kind < db_kind_count ? db_drivers[c->kind] : nullptr;
  if (d == nullptr) raise_eval_error(code, "データベースの指定不正");
  return *d;
}

// Script code run by the binds may have closed the Connection meanwhile.
const db_driver& open_driver_of(const Connection* c, uint32_t code) {
  if (!connection_is_open(c)) raise_eval_error(1255, "データベース接続不正");
  return driver_of(c, code);
}

// The driver's relational operation, or the code's error for a driver that
// has none (a Redis Connection).
template <typename Operation>
Operation relational_operation(const Connection* c, Operation db_driver::*operation, uint32_t code) {
  Operation f = open_driver_of(c, code).*operation;
  if (f == nullptr) raise_eval_error(code, "データベースの指定不正");
  return f;
}

}  // namespace

bool driver_built(uint8_t kind) { return kind < db_kind_count && db_drivers[kind] != nullptr; }

void connect_database(Connection* c, const char* library, const char* connect_text) {
  driver_of(c, 3010).connect(c, library, connect_text);
}

void close_database(Connection* c, uint32_t commit) {
  driver_of(c, 3015).close(c, commit);
  connection_table_remove(c);
}

int32_t exec_sql_only(Connection* c, const sql_object& sql) {
  return relational_operation(c, &db_driver::exec_sql_only, 3020)(c, sql);
}

int32_t exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  return relational_operation(c, &db_driver::exec_sql_bind1, 3025)(c, sql, vars);
}

int32_t exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                      const bind_buffer& rows, int32_t row_count) {
  return relational_operation(c, &db_driver::exec_sql_bind, 3030)(c, sql, vars, rows, row_count);
}

int32_t exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                    row_record* record, void* target) {
  auto select = relational_operation(c, &db_driver::exec_select, 3035);
  busy_scope busy(c);
  return select(c, sql, mode, binds, record, target);
}

void exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                           const bind_buffer& binds) {
  relational_operation(c, &db_driver::exec_select_aggregate, 3035)(c, sql, state, binds);
}

}  // namespace zolk

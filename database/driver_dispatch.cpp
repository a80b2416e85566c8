// Picking the driver of a Connection.
#include "database/driver_dispatch.h"

#include "database/connections.h"
#include "engine/errors.h"

namespace zolk {

namespace {

// The driver of the Connection's kind, or the code's error.
const db_driver& driver_of(const Connection* c, uint32_t code) {
  // The range test comes first because kind indexes db_drivers.
  const db_driver* d = c->kind < db_kind_count ? db_drivers[c->kind] : nullptr;
  if (d == nullptr) raise_eval_error(code, "データベースの指定不正");
  return *d;
}

// Script code run by the binds may have closed the Connection meanwhile.
// The operation must be one the driver has.
template <typename Operation>
const db_driver& open_driver_of(const Connection* c, uint32_t code, Operation db_driver::*operation) {
  if (!connection_is_open(c)) raise_eval_error(1255, "データベース接続不正");
  const db_driver& d = driver_of(c, code);
  // The member pointer selects which operation to test, so a driver that leaves it null is refused
  // with the caller's code instead of being called through null.
  if (d.*operation == nullptr) raise_eval_error(code, "データベースの指定不正");
  return d;
}

}  // namespace

bool driver_built(uint8_t kind) { return kind < db_kind_count && db_drivers[kind] != nullptr; }

// Skips the open test, since op_openDb adds the Connection to the table only after this returns.
void connect_database(Connection* c, const char* library, const char* connect_text) {
  driver_of(c, 3010).connect(c, library, connect_text);
}

void close_database(Connection* c, uint32_t commit) {
  driver_of(c, 3015).close(c, commit);
  // Removed only after the driver's close returns; if that raises, the Connection stays in the
  // table and close_all_rollback still reaches it.
  connection_table_remove(c);
}

int32_t exec_sql_only(Connection* c, const sql_object& sql) {
  return open_driver_of(c, 3020, &db_driver::exec_sql_only).exec_sql_only(c, sql);
}

int32_t exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  return open_driver_of(c, 3025, &db_driver::exec_sql_bind1).exec_sql_bind1(c, sql, vars);
}

int32_t exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                      const bind_buffer& rows, int32_t row_count) {
  return open_driver_of(c, 3030, &db_driver::exec_sql_bind).exec_sql_bind(c, sql, vars, rows, row_count);
}

// The driver is looked up before the Connection is marked, so a refusal leaves busy alone. The
// scope's destructor lowers the count again on return, and nested selects on one Connection simply
// count higher.
int32_t exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                    row_record* record, void* target) {
  const db_driver& driver = open_driver_of(c, 3035, &db_driver::exec_select);
  busy_scope busy(c);
  return driver.exec_select(c, sql, mode, binds, record, target);
}

// Shares code 3035 with exec_select, and tests its own operation pointer, so a driver may have one
// without the other.
void exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                           const bind_buffer& binds) {
  open_driver_of(c, 3035, &db_driver::exec_select_aggregate).exec_select_aggregate(c, sql, state, binds);
}

}  // namespace zolk

// The driver operations. Each driver gives its operations as one db_driver;
// the callers pick the driver by the Connection's db_kind. A Connection that
// is no longer open is refused (EVAL 1255) before any driver is reached; an
// operation a driver does not have (null) is refused with its code.
#pragma once

#include <cstdint>

#include "database/row_record.h"
#include "engine/value_cells.h"

namespace zolk {

struct Connection;
struct sql_object;
struct bind_buffer;
struct aggregate_state;

// A driver without the relational statements (Redis) leaves their
// operations null: those statements refuse its Connections.
struct db_driver {
  // On return the client handles are set and a transaction is open.
  void (*connect)(Connection* c, const char* library, const char* connect_text);
  // Ends the transaction (commit flag 1, else rollback) and disconnects.
  void (*close)(Connection* c, uint32_t commit);
  // The rollback at the end of the run: no status is checked.
  void (*rollback)(Connection* c);
  int32_t (*exec_sql_only)(Connection* c, const sql_object& sql);
  int32_t (*exec_sql_bind1)(Connection* c, const sql_object& sql, const bind_buffer& vars);
  int32_t (*exec_sql_bind)(Connection* c, const sql_object& sql, const bind_buffer& vars,
                           const bind_buffer& rows, int32_t row_count);
  int32_t (*exec_select)(Connection* c, const sql_object& sql, select_mode mode,
                         const bind_buffer& binds, row_record* record, void* target);
  // Set-up, every row folded as it is fetched, the last result row.
  void (*exec_select_aggregate)(Connection* c, const sql_object& sql, aggregate_state* state,
                                const bind_buffer& binds);
  // Called once at the end of the run after every Connection was rolled
  // back; null when the driver keeps nothing past its Connections.
  void (*run_end)();
  // record_hash and record_map on the kinds that run them themselves (null
  // for the relational kinds), given the statement and its open Connection.
  value_handle (*record_hash)(op_node* node, Connection* c);
  value_handle (*record_map)(op_node* node, Connection* c);
};

constexpr uint32_t db_kind_count = 8;

// The driver of each db_kind, null where none is built. Defined where the
// opcodes are joined to their handlers, the one place that sees every
// driver.
extern const db_driver* const db_drivers[db_kind_count];

// Whether a driver of the kind is built; openDb refuses the others with
// EVAL 2000 naming the kind, before any library is loaded.
bool driver_built(uint8_t kind);

void connect_database(Connection* c, const char* library, const char* connect_text);  // 3010
void close_database(Connection* c, uint32_t commit);                                  // 3015
int32_t exec_sql_only(Connection* c, const sql_object& sql);                          // 3020
int32_t exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars);  // 3025
int32_t exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                      const bind_buffer& rows, int32_t row_count);                     // 3030
int32_t exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                    row_record* record, void* target);                                // 3035
// Runs the query and folds every row into the state (set-up, rows, the
// last result row). 3035 for the kinds without relational rows.
void exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                           const bind_buffer& binds);

}  // namespace zolk

// The driver operations, each a switch on the Connection's db_kind. A
// Connection that is no longer open is refused (EVAL 1255) before any
// driver is reached.
#pragma once

#include <cstdint>

#include "database/row_record.h"

namespace zolk {

struct Connection;
struct sql_object;
struct bind_buffer;
struct aggregate_state;

// Whether a driver of the kind is built; openDb refuses the others with
// EVAL 2000 naming the kind, before any library is loaded.
bool driver_built(uint8_t kind);

void connect_database(Connection* c, const char* library, const char* connect_text);
void close_database(Connection* c, uint32_t commit);  // 3015 for an unknown kind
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

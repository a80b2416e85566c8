// The SQLite driver (db_kind 5): one sqlite3* handle per Connection; every
// bind value is text, bound by position.
//
// Each operation prepares its own statement and finalizes it on every exit,
// after the message of a failure has been built; a failure leaves the
// Connection usable and its transaction open.
#pragma once

#include <cstdint>

#include "database/driver_dispatch.h"
#include "database/row_record.h"

namespace zolk {

struct Connection;
struct sql_object;
struct bind_buffer;

// Binds the library when needed, opens the file (a path over 255 bytes is
// refused before any call) and begins the transaction. EVAL 4385, 4390.
void sqlite_connect(Connection* c, const char* library, const char* path);
// Commits (EVAL 4395 after a rollback and close when the commit fails) or
// rolls back, then closes (EVAL 4405).
void sqlite_close_database(Connection* c, uint32_t commit);
// The rollback at the end of the run; the handle stays open.
void sqlite_rollback(Connection* c);

int32_t sqlite_exec_sql_only(Connection* c, const sql_object& sql);                  // 4420
int32_t sqlite_exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars);  // 4425-4440
int32_t sqlite_exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                             const bind_buffer& rows, int32_t row_count);          // 4445-4460
// 4465-4495, 4577. Mode 1: target is the u32 number of targets; modes 2
// and 3: a result_list.
int32_t sqlite_exec_select(Connection* c, const sql_object& sql, select_mode mode,
                           const bind_buffer& binds, row_record* record, void* target);

// The driver's operations, for the table of drivers.
extern const db_driver_operations sqlite_driver;

}  // namespace zolk

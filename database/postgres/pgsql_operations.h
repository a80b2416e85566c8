// The PostgreSQL driver's operations, one file each concern: the connection
// (pgsql_connect.cpp), the execute forms (pgsql_execute.cpp) and the
// selects (pgsql_select.cpp).
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

void pgsql_connect_database(Connection* c, const char* library, const char* connect_text);
void pgsql_close_database(Connection* c, uint32_t commit);
void pgsql_rollback(Connection* c);
int32_t pgsql_sql_only(Connection* c, const sql_object& sql);
int32_t pgsql_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars);
int32_t pgsql_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars, const bind_buffer& rows,
                       int32_t row_count);
int32_t pgsql_exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                          row_record* record, void* target);
void pgsql_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                                 const bind_buffer& binds);

}  // namespace zolk

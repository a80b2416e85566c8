// The ODBC driver's operations, one file each concern: the connection
// (odbc_connect.cpp), the execute forms (odbc_execute.cpp) and the selects
// and the aggregate (odbc_select.cpp).
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

void odbc_connect_database(Connection* c, const char* library, const char* connect_text);
void odbc_close_database(Connection* c, uint32_t commit);
void odbc_rollback(Connection* c);
int32_t odbc_exec_sql_only(Connection* c, const sql_object& sql);
int32_t odbc_exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars);
int32_t odbc_exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars, const bind_buffer& rows,
                           int32_t row_count);
int32_t odbc_exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                         row_record* record, void* target);
void odbc_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                                const bind_buffer& binds);

}  // namespace zolk

// The ODBC driver's table of operations.
#include "database/odbc/odbc_driver.h"

#include "database/odbc/odbc_operations.h"

namespace zolk {

const db_driver odbc_driver = {
    odbc_connect_database, odbc_close_database, odbc_rollback,    odbc_exec_sql_only,
    odbc_exec_sql_bind1,   odbc_exec_sql_bind,  odbc_exec_select, odbc_exec_select_aggregate,
    nullptr,               nullptr,             nullptr,
};

}  // namespace zolk

// The PostgreSQL driver's table of operations.
#include "database/postgres/pgsql_driver.h"

#include "database/postgres/pgsql_operations.h"

namespace zolk {

// Entries are positional and must follow the member order of db_driver; the last three operations
// are left null for this driver.
const db_driver pgsql_driver = {
    pgsql_connect_database, pgsql_close_database, pgsql_rollback,    pgsql_sql_only,
    pgsql_sql_bind1,        pgsql_sql_bind,       pgsql_exec_select, pgsql_exec_select_aggregate,
    nullptr,                nullptr,              nullptr,
};

}  // namespace zolk

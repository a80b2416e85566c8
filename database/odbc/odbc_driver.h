// The ODBC driver (db_kind 1 SQL Server and 3 DB2) on a driver manager
// loaded at run time, each kind with its own function table. SQL texts go
// in UTF-16 with '?' placeholders; every connection runs in one transaction
// (autocommit off) from connect to close. Each operation's statement handle
// is freed on every way out. Codes: connect 3645-3670 and 3860; close 3675;
// binds 3625-3640; execute 3685-3770; selects and the aggregate 3775-3850,
// a value that does not fit its column buffer 3680. No message carries the
// connect text; a password that a driver echoes shows as "***".
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

extern const db_driver odbc_driver;

}  // namespace zolk

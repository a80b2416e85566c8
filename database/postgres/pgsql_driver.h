// The PostgreSQL driver (db_kind 4) on libpq: one PGconn* per Connection,
// the session's client encoding UTF8, one transaction from connect to close.
//
// Placeholders reach the server as $1, $2, ... in text order; every
// statement with placeholders is prepared under a name of its own and run
// with text parameters (select parameters typed varchar). Every result is
// cleared on every way out. An error aborts the server's transaction: the
// later statements raise, and a commit that the server turns into a
// rollback raises 4130. Codes: connect 4100-4127; close 4130; execute
// 4135-4155; selects and the aggregate 4160-4185. No message carries a
// connect value.
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

extern const db_driver pgsql_driver;

}  // namespace zolk

// The MongoDB driver (db_kind 6): connect, close, the rollback at the end of
// the run, and record_hash and record_map forwarded to the find
// statements. The relational operations are refused with their codes.
//
// libmongoc is started at the first connect and cleaned up once, at the end
// of the run, after every client and cached handle is destroyed; a failed
// connect or closeDb never cleans it up (a later connect would use freed
// state).
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

struct Connection;

extern const db_driver mongo_driver;

// Releases the transaction objects, each when present, its field cleared.
void mongo_session_clear(Connection* c);

}  // namespace zolk

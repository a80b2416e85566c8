// The SQLite driver (db_kind 5): one sqlite3* handle per Connection; every
// bind value is text, bound by position.
//
// Each operation prepares its own statement and finalizes it on every exit,
// after the message of a failure has been built; a failure leaves the
// Connection usable and its transaction open. Codes: connect 4385 (a path
// over 255 bytes is refused before any call), 4390; close 4395 (a refused
// commit, after a rollback and close), 4405; binds 4410, 4415; execute
// 4420-4460; selects 4465-4495 and 4577.
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

extern const db_driver sqlite_driver;

}  // namespace zolk

// The binding table of the SQLite entry points.
#include "database/sqlite/sqlite_library.h"

#include "database/load_dll.h"

namespace zolk {

// Holds the driver's SQLite function pointers and fills them on request. They start out null, so
// sqlite_bind_library has to succeed before any is called.
sqlite_entry_points sqlite = {};

namespace {

// Pairs the address of each pointer with its exported name; the null pair marks the end, as no
// count is passed.
const lib_binding sqlite_binding_table[] = {
    {&sqlite.close, "sqlite3_close"},
    {&sqlite.exec, "sqlite3_exec"},
    {&sqlite.changes, "sqlite3_changes"},
    {&sqlite.open, "sqlite3_open"},
    {&sqlite.errcode, "sqlite3_errcode"},
    {&sqlite.errmsg, "sqlite3_errmsg"},
    {&sqlite.prepare_v2, "sqlite3_prepare_v2"},
    {&sqlite.bind_null, "sqlite3_bind_null"},
    {&sqlite.bind_text, "sqlite3_bind_text"},
    {&sqlite.column_count, "sqlite3_column_count"},
    {&sqlite.column_name, "sqlite3_column_name"},
    {&sqlite.step, "sqlite3_step"},
    {&sqlite.column_text, "sqlite3_column_text"},
    {&sqlite.column_bytes, "sqlite3_column_bytes"},
    {&sqlite.column_type, "sqlite3_column_type"},
    {&sqlite.finalize, "sqlite3_finalize"},
    {&sqlite.reset, "sqlite3_reset"},
    {nullptr, nullptr},
};

}  // namespace

// Once everything is bound, library is ignored: a later connect naming another file keeps the
// first one.
void sqlite_bind_library(const char* library) {
  if (!lib_bindings_complete(sqlite_binding_table)) load_dll(library, sqlite_binding_table);
}

}  // namespace zolk

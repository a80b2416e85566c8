// The SQLite 3 entry points the driver calls, bound at run time from the
// library that the script names (the program never links it).
#pragma once

#include <cstdint>

namespace zolk {

struct sqlite3;
struct sqlite3_stmt;

constexpr int sqlite_ok = 0;
constexpr int sqlite_cantopen = 14;
constexpr int sqlite_row = 100;
constexpr int sqlite_done = 101;
constexpr int sqlite_integer = 1;
constexpr int sqlite_float = 2;

struct sqlite_entry_points {
  int (*close)(sqlite3*);
  int (*exec)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
  int (*changes)(sqlite3*);
  int (*open)(const char*, sqlite3**);
  int (*errcode)(sqlite3*);
  const char* (*errmsg)(sqlite3*);
  int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
  int (*bind_null)(sqlite3_stmt*, int);
  int (*bind_text)(sqlite3_stmt*, int, const char*, int, void (*)(void*));
  int (*column_count)(sqlite3_stmt*);
  const char* (*column_name)(sqlite3_stmt*, int);
  int (*step)(sqlite3_stmt*);
  const unsigned char* (*column_text)(sqlite3_stmt*, int);
  int (*column_bytes)(sqlite3_stmt*, int);
  int (*column_type)(sqlite3_stmt*, int);
  int (*finalize)(sqlite3_stmt*);
  int (*reset)(sqlite3_stmt*);
};
extern sqlite_entry_points sqlite;

// Binds every entry point from the library unless all are bound already.
void sqlite_bind_library(const char* library);

}  // namespace zolk

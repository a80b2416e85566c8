// The libpq entry points the PostgreSQL driver calls, bound at run time from
// the library that the script names (the program never links it).
#pragma once

#include <cstdint>

namespace zolk {

struct PGconn;
struct PGresult;

constexpr int pg_connection_ok = 0;    // CONNECTION_OK
constexpr int pg_command_ok = 1;       // PGRES_COMMAND_OK
constexpr int pg_tuples_ok = 2;        // PGRES_TUPLES_OK
constexpr uint32_t pg_type_int4 = 23;
constexpr uint32_t pg_type_float4 = 700;
constexpr uint32_t pg_type_varchar = 1043;

struct pgsql_entry_points {
  PGconn* (*setdbLogin)(const char*, const char*, const char*, const char*, const char*, const char*,
                        const char*);
  void (*finish)(PGconn*);
  int (*status)(const PGconn*);
  char* (*errorMessage)(const PGconn*);
  int (*clientEncoding)(const PGconn*);
  int (*setClientEncoding)(PGconn*, const char*);
  PGresult* (*exec)(PGconn*, const char*);
  char* (*cmdTuples)(PGresult*);
  int (*resultStatus)(const PGresult*);
  int (*ntuples)(const PGresult*);
  int (*nfields)(const PGresult*);
  char* (*fname)(const PGresult*, int);
  uint32_t (*ftype)(const PGresult*, int);
  char* (*getvalue)(const PGresult*, int, int);
  int (*getlength)(const PGresult*, int, int);
  int (*getisnull)(const PGresult*, int, int);
  void (*clear)(PGresult*);
  const char* (*encoding_to_char)(int);
  PGresult* (*prepare)(PGconn*, const char*, const char*, int, const uint32_t*);
  PGresult* (*execPrepared)(PGconn*, const char*, int, const char* const*, const int*, const int*, int);
  char* (*cmdStatus)(PGresult*);
};
extern pgsql_entry_points pq;

// Binds every entry point from the library unless all are bound already.
void pgsql_bind_library(const char* library);

}  // namespace zolk

// The binding table of the libpq entry points.
#include "database/postgres/pgsql_library.h"

#include "database/load_dll.h"

namespace zolk {

// Shared by all PostgreSQL connections. Its pointers are null until pgsql_bind_library fills them,
// so pgsql_connect_database binds before its first call through pq.
pgsql_entry_points pq = {};

namespace {

// Pairs each pointer's address with its exported name; the null row marks the end, so new entries
// go above it.
const lib_binding pgsql_binding_table[] = {
    {&pq.setdbLogin, "PQsetdbLogin"},
    {&pq.finish, "PQfinish"},
    {&pq.status, "PQstatus"},
    {&pq.errorMessage, "PQerrorMessage"},
    {&pq.clientEncoding, "PQclientEncoding"},
    {&pq.setClientEncoding, "PQsetClientEncoding"},
    {&pq.exec, "PQexec"},
    {&pq.cmdTuples, "PQcmdTuples"},
    {&pq.resultStatus, "PQresultStatus"},
    {&pq.ntuples, "PQntuples"},
    {&pq.nfields, "PQnfields"},
    {&pq.fname, "PQfname"},
    {&pq.ftype, "PQftype"},
    {&pq.getvalue, "PQgetvalue"},
    {&pq.getlength, "PQgetlength"},
    {&pq.getisnull, "PQgetisnull"},
    {&pq.clear, "PQclear"},
    {&pq.encoding_to_char, "pg_encoding_to_char"},
    {&pq.prepare, "PQprepare"},
    {&pq.execPrepared, "PQexecPrepared"},
    {&pq.cmdStatus, "PQcmdStatus"},
    {nullptr, nullptr},
};

}  // namespace

// Once the table is complete, a later connect naming another library keeps the functions already
// bound.
void pgsql_bind_library(const char* library) {
  if (!lib_bindings_complete(pgsql_binding_table)) load_dll(library, pgsql_binding_table);
}

}  // namespace zolk

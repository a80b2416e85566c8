// The PostgreSQL connection: connect, commit or rollback and close, and the
// rollback at the end of the run.
#include <cstdio>
#include <cstring>

#include "database/connections.h"
#include "database/db_params.h"
#include "database/postgres/pgsql_operations.h"
#include "database/postgres/pgsql_statements.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr char connect_keys[] = "host  port  db    user  pwd   ";
constexpr uint32_t connect_key_width = 6;
constexpr uint32_t connect_key_count = 5;
constexpr uint32_t connect_value_size = 100;

struct connect_values {
  char text[connect_key_count][connect_value_size] = {};
  int32_t lengths[connect_key_count] = {};
};

// 4100-4120 name the missing key, never a value.
void check_connect_values(const connect_values& v) {
  static const char* const names[connect_key_count] = {"host", "port", "database", "user", "password"};
  for (uint32_t k = 0; k < connect_key_count; k++)
    if (v.lengths[k] == 0) raise_eval_error(4100 + 5 * k, "PostgreSql接続パラメータ(%s)不正", names[k]);
}

// Finishes the connection and raises "<call>(<PQerrorMessage>)", built
// before the PGconn that owns the text goes.
[[noreturn]] void finish_and_raise(PGconn* conn, uint32_t code, const char* call) {
  char message[error_buffer_size];
  std::snprintf(message, sizeof message, "%s(%s)", call, pq.errorMessage(conn));
  pq.finish(conn);
  raise_eval_error(code, "%s", message);
}

// A commit that failed or that the server turned into a rollback: the
// connection is finished and leaves the table before 4130 is raised.
[[noreturn]] void refuse_commit(Connection* c, const char* message) {
  pq.finish(pgsql_handle(c));
  c->handles[0] = nullptr;
  connection_table_remove(c);
  raise_eval_error(4130, "%s", message);
}

void commit(Connection* c) {
  PGconn* conn = pgsql_handle(c);
  char message[error_buffer_size];
  pg_result r(pq.exec(conn, "commit"));
  if (r.status() != pg_command_ok) {
    std::snprintf(message, sizeof message, "commit(%s)", pq.errorMessage(conn));
    refuse_commit(c, message);
  }
  const char* tag = pq.cmdStatus(r.get());
  if (std::strcmp(tag, "COMMIT") != 0) {
    std::snprintf(message, sizeof message, "commit(rolled back by the server: %s)", tag);
    refuse_commit(c, message);
  }
}

}  // namespace

void pgsql_connect_database(Connection* c, const char* library, const char* connect_text) {
  pgsql_bind_library(library);
  connect_values v;
  char* buffers[connect_key_count];
  for (uint32_t k = 0; k < connect_key_count; k++) buffers[k] = v.text[k];
  db_param_list(connect_text, connect_keys, connect_key_width, buffers, connect_value_size, v.lengths);
  check_connect_values(v);
  PGconn* conn = pq.setdbLogin(v.text[0], v.text[1], nullptr, nullptr, v.text[2], v.text[3], v.text[4]);
  if (pq.status(conn) != pg_connection_ok) finish_and_raise(conn, 4125, "pgsql接続エラー");
  if (std::strstr(pq.encoding_to_char(pq.clientEncoding(conn)), "UTF8") == nullptr)
    pq.setClientEncoding(conn, "UTF8");
  bool begun;
  {
    pg_result begin(pq.exec(conn, "BEGIN TRANSACTION"));
    begun = begin.status() == pg_command_ok;
  }
  if (!begun) finish_and_raise(conn, 4127, "begin transaction");
  c->handles[0] = conn;
}

void pgsql_close_database(Connection* c, uint32_t commit_flag) {
  if (commit_flag) {
    commit(c);
  } else {
    pg_result r(pq.exec(pgsql_handle(c), "rollback"));
  }
  pq.finish(pgsql_handle(c));
  c->handles[0] = nullptr;
}

// As closeDb's rollback: no status is checked.
void pgsql_rollback(Connection* c) { pgsql_close_database(c, 0); }

}  // namespace zolk

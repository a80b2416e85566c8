// The ODBC connection: connect, commit or rollback and close, and the
// rollback at the end of the run.
#include <cstring>

#include "database/connections.h"
#include "database/odbc/odbc_check.h"
#include "database/odbc/odbc_operations.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr int32_t connect_text_units = 2048;
constexpr char password_mask[] = "***";

// The connect calls before the driver connect: any code but 0 or 1 fails.
void check_step(SQLRETURN rc, uint32_t code, const char* message) {
  if (!sql_succeeded(rc)) raise_eval_error(code, "%s", message);
}

bool key_is(const char* key, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; i++)
    if ((key[i] | 0x20) != word[i]) return false;
  return true;
}

// The value of the connect text's PWD or Password key ({...} braces taken
// off), or an empty span.
void password_of(const char* text, const char** value, size_t* length) {
  *value = nullptr;
  *length = 0;
  for (const char* part = text; *part != '\0';) {
    const char* end = std::strchr(part, ';');
    if (end == nullptr) end = part + std::strlen(part);
    const char* equals = static_cast<const char*>(std::memchr(part, '=', static_cast<size_t>(end - part)));
    if (equals != nullptr) {
      const char* key = part;
      while (key < equals && *key == ' ') ++key;
      const char* key_end = equals;
      while (key_end > key && key_end[-1] == ' ') --key_end;
      const char* v = equals + 1;
      const char* v_end = end;
      if (*v == '{') {
        const char* close = std::strchr(v, '}');
        if (close != nullptr) {
          v_end = close;
          ++v;
        }
      }
      size_t key_length = static_cast<size_t>(key_end - key);
      if ((key_is(key, key_length, "pwd") || key_is(key, key_length, "password")) && v_end > v) {
        *value = v;
        *length = static_cast<size_t>(v_end - v);
      }
    }
    part = *end == ';' ? end + 1 : end;
  }
}

// Every occurrence of the password in the message becomes "***".
void mask_password(char* message, const char* connect_text) {
  const char* pwd;
  size_t n;
  password_of(connect_text, &pwd, &n);
  if (n == 0) return;
  char out[odbc_message_size];
  size_t used = 0;
  for (const char* m = message; *m != '\0' && used + sizeof password_mask < odbc_message_size;) {
    if (std::strncmp(m, pwd, n) == 0) {
      std::memcpy(out + used, password_mask, sizeof password_mask - 1);
      used += sizeof password_mask - 1;
      m += n;
    } else {
      out[used++] = *m++;
    }
  }
  out[used] = '\0';
  std::memcpy(message, out, used + 1);
}

// SQLDriverConnectW with the whole text; 3670 when it is longer than 2048
// UTF-16 units (before any call) or refused.
void driver_connect(Connection* c, const char* connect_text) {
  odbc_function_table& t = odbc_table(c);
  SQLWCHAR wide[2 * connect_text_units + 2];
  int32_t units = MultiToWide(connect_text, static_cast<int32_t>(std::strlen(connect_text)), wide,
                              2 * connect_text_units + 2);
  if (units > connect_text_units)
    raise_eval_error(3670, "SQLDriverConnectW() Failed\nstatus=connect text longer than 2048 units\n");
  SQLRETURN rc = t.SQLDriverConnectW(odbc_dbc(c), nullptr, wide, sql_nts, nullptr, 0, nullptr, sql_driver_noprompt);
  if (sql_succeeded(rc)) return;
  char message[odbc_message_size];
  odbc_message(t, "SQLDriverConnectW() Failed", sql_handle_dbc, odbc_dbc(c), message);
  mask_password(message, connect_text);
  raise_eval_error(3670, "%s", message);
}

// Disconnects and frees the connection and environment handles that are set.
void release_handles(Connection* c) {
  odbc_function_table& t = odbc_table(c);
  if (c->handles[2] != nullptr) {
    t.SQLDisconnect(c->handles[2]);
    t.SQLFreeHandle(sql_handle_dbc, c->handles[2]);
    c->handles[2] = nullptr;
  }
  if (c->handles[1] != nullptr) {
    t.SQLFreeHandle(sql_handle_env, c->handles[1]);
    c->handles[1] = nullptr;
  }
}

}  // namespace

void odbc_connect_database(Connection* c, const char* library, const char* connect_text) {
  odbc_function_table* table = odbc_table_of_kind(c->kind);
  c->handles[0] = table;
  odbc_load_library(table, library);
  if (connection_table.count >= connection_slots) raise_eval_error(3645, "接続するデータベースが多すぎます");
  odbc_function_table& t = *table;
  check_step(t.SQLAllocHandle(sql_handle_env, nullptr, &c->handles[1]), 3647, "SQLAllocHandle(Env) Failed");
  check_step(t.SQLSetEnvAttr(c->handles[1], sql_attr_odbc_version, reinterpret_cast<SQLPOINTER>(sql_ov_odbc3), 0),
             3650, "SQLSetEnvAttr(ODBC version) Failed");
  check_step(t.SQLAllocHandle(sql_handle_dbc, c->handles[1], &c->handles[2]), 3655, "SQLAllocHandle(hdbc) Failed");
  check_step(t.SQLSetConnectAttrW(c->handles[2], sql_attr_login_timeout,
                                  reinterpret_cast<SQLPOINTER>(login_timeout_seconds), 0),
             3660, "SQLSetConnectAttr(timer) Failed");
  check_step(t.SQLSetConnectAttrW(c->handles[2], sql_attr_autocommit,
                                  reinterpret_cast<SQLPOINTER>(sql_autocommit_off), 0),
             3665, "SQLSetConnectAttr(auto commit) Failed");
  driver_connect(c, connect_text);
  c->charset = 1;
}

// A refused commit: the message is built, the transaction rolled back and
// the connection closed and out of the table before 3675 is raised.
void odbc_close_database(Connection* c, uint32_t commit) {
  odbc_function_table& t = odbc_table(c);
  SQLRETURN rc = t.SQLEndTran(sql_handle_dbc, odbc_dbc(c), commit ? sql_commit : sql_rollback);
  if (commit && !sql_succeeded(rc)) {
    char message[odbc_message_size];
    odbc_message(t, "SQLEndTran(commit) Failed", sql_handle_dbc, odbc_dbc(c), message);
    t.SQLEndTran(sql_handle_dbc, odbc_dbc(c), sql_rollback);
    release_handles(c);
    connection_table_remove(c);
    raise_eval_error(3675, "%s", message);
  }
  release_handles(c);
}

void odbc_rollback(Connection* c) { odbc_close_database(c, 0); }

}  // namespace zolk

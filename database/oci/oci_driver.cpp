// The OCI driver: connect with the database character set, close, and the
// execute forms.
#include "database/oci/oci_driver.h"

#include <cstring>

#include "database/binds.h"
#include "database/connections.h"
#include "database/db_params.h"
#include "database/oci/oci_calls.h"
#include "database/oci/oci_select.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Opens and closes Oracle connections and runs statements that return no rows, all reached through
// the oci_driver table. Connecting fills Connection::handles in stages: 0 environment, 1 error, 2
// server, 3 service context, 4 session; the execute functions and the character set query then
// work through these. Checked calls record oci_last_status before oci_check, while release paths
// ignore statuses. Changes stay in the open transaction until close commits or rolls back. The
// keys below are padded to connect_key_width characters each and follow the order of connect_key.
constexpr char connect_keys[] = "db    user  pwd   ";
constexpr uint32_t connect_key_width = 6;
constexpr uint32_t connect_value_size = 256;
constexpr char charset_query[] = "select value from nls_database_parameters where parameter='NLS_CHARACTERSET'";
constexpr uint32_t charset_size = 20;

enum connect_key { key_db, key_user, key_pwd, key_count };

bool succeeded(oci_status status) { return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO; }

void* alloc_handle(OCIEnv* env, uint32_t type) {
  void* made = nullptr;
  oci.handle_alloc(env, &made, type);
  return made;
}

// Clearing the slot makes a repeated release harmless, and the null test covers a connect that
// stopped before allocating this handle.
void free_handle(Connection* c, int slot, uint32_t type) {
  if (c->handles[slot] != nullptr) oci.handle_free(c->handles[slot], type);
  c->handles[slot] = nullptr;
}

// Frees the five handles that are set, clearing each field, and ends the
// client.
void free_handles(Connection* c) {
  free_handle(c, 2, OCI_HTYPE_SERVER);
  free_handle(c, 3, OCI_HTYPE_SVCCTX);
  free_handle(c, 1, OCI_HTYPE_ERROR);
  free_handle(c, 4, OCI_HTYPE_SESSION);
  // The environment goes last because the other handles were allocated from it.
  free_handle(c, 0, OCI_HTYPE_ENV);
  oci.terminate(OCI_DEFAULT);
}

// Rolls back and disconnects without checking any status; a Connection
// released already is left alone.
void oci_release(Connection* c) {
  // Slot 0 marks a live Connection: connect sets it first and free_handles clears it.
  if (c->handles[0] == nullptr) return;
  // Undoes connect in reverse: the transaction, then the session, then the server link, and only
  // then the handles these calls need.
  oci.trans_rollback(oci_service_of(c), oci_error_of(c), OCI_DEFAULT);
  oci.session_end(oci_service_of(c), oci_error_of(c), oci_session_of(c), OCI_DEFAULT);
  oci.server_detach(oci_server_of(c), oci_error_of(c), OCI_DEFAULT);
  free_handles(c);
}

// Releases the handles of a connect that fails part-way.
class connect_guard {
 public:
  explicit connect_guard(Connection* c) : c_(c) {}
  ~connect_guard() {
    if (c_ != nullptr) oci_release(c_);
  }
  connect_guard(const connect_guard&) = delete;
  connect_guard& operator=(const connect_guard&) = delete;
  // Called once connect has fully succeeded; from then on the destructor leaves the Connection
  // open.
  void keep() { c_ = nullptr; }

 private:
  Connection* c_;
};

void set_attribute(void* handle, uint32_t type, void* value, uint32_t size, uint32_t attribute) {
  oci.attr_set(handle, type, value, size, attribute);
}

// The charset flag: 1 when the database character set's name holds "JIS".
void read_charset(Connection* c) {
  // Needs a session already attached to the service context, since it runs an ordinary query.
  oci_statement statement(c, 3315, "0CIHandleAlloc:OCI_HTYPE_STMT(exec_select)");
  statement.prepare(charset_query, sizeof charset_query - 1, 3320, "0CIStmtPrepare(exec_select)");
  // Zero iterations fetch nothing, so the output buffer can be defined before the execution that
  // brings the row.
  statement.execute(0);
  char value[charset_size + 1] = {};
  int16_t indicator = 0;
  uint16_t length = 0;
  OCIDefine* define = nullptr;
  oci_last_status = oci.define_by_pos(statement.get(), &define, oci_error_of(c), 1, value, charset_size,
                                      SQLT_CHR, &indicator, &length, OCI_DEFAULT);
  oci_check(3335, "OCIDefineByPos(prep_send_sql) Failed", c);
  // Tested before oci_check, which would raise for OCI_NO_DATA. Without a row the flag keeps its
  // earlier value.
  if (statement.execute(1) != OCI_NO_DATA) {
    oci_check(3340, "SQLExecute(prep_send_sql) Failed", c);
    // The buffer has 21 bytes, so a length of 20 still leaves room for the terminator. A NULL
    // value is skipped. JA16SJIS sets the flag to 1, AL32UTF8 sets it to 0.
    if (indicator != -1 && length <= charset_size) {
      value[length] = '\0';
      c->charset = std::strstr(value, "JIS") != nullptr ? 1 : 0;
    }
  }
  statement.free(3365, "OCIHandleFree Failed");
}

void oci_connect_database(Connection* c, const char* library, const char* connect_text) {
  // Must come first: the entry points in oci are null until a library has been bound.
  oci_bind_library(library);
  OCIEnv* env = nullptr;
  oci_status status = oci.env_create(&env, OCI_DEFAULT, nullptr, nullptr);
  // No error handle exists yet, so the client's text cannot be read and a fixed message is raised
  // instead.
  if (!succeeded(status)) raise_eval_error(3200, "OCIEnvCreate(connect_database)");
  c->handles[0] = env;
  // Created after slot 0 is set, because oci_release does nothing while that slot is null. From
  // here on, a raised error also releases what has been opened.
  connect_guard guard(c);
  c->handles[1] = alloc_handle(env, OCI_HTYPE_ERROR);
  c->handles[2] = alloc_handle(env, OCI_HTYPE_SERVER);
  c->handles[3] = alloc_handle(env, OCI_HTYPE_SVCCTX);
  char buffers[key_count][connect_value_size];
  char* values[key_count] = {buffers[key_db], buffers[key_user], buffers[key_pwd]};
  // A length still at -1 after parsing means that the key was not given; an empty value has length
  // 0 and passes the checks below.
  int32_t lengths[key_count] = {-1, -1, -1};
  db_param_list(connect_text, connect_keys, connect_key_width, values, connect_value_size, lengths);
  if (lengths[key_db] < 0) raise_eval_error(3205, "OCI接続パラメータ(db)不正");
  oci_last_status = oci.server_attach(oci_server_of(c), oci_error_of(c), values[key_db], lengths[key_db],
                                      OCI_DEFAULT);
  oci_check(3210, "OCIServerAttach(connect_database)", c);
  // The service context must know its server before OCISessionBegin can log in through it.
  set_attribute(c->handles[3], OCI_HTYPE_SVCCTX, c->handles[2], 0, OCI_ATTR_SERVER);
  c->handles[4] = alloc_handle(env, OCI_HTYPE_SESSION);
  if (lengths[key_user] < 0) raise_eval_error(3215, "OCI接続パラメータ(user)不正");
  set_attribute(c->handles[4], OCI_HTYPE_SESSION, values[key_user], static_cast<uint32_t>(lengths[key_user]),
                OCI_ATTR_USERNAME);
  if (lengths[key_pwd] < 0) raise_eval_error(3220, "OCI接続パラメータ(pwd)不正");
  set_attribute(c->handles[4], OCI_HTYPE_SESSION, values[key_pwd], static_cast<uint32_t>(lengths[key_pwd]),
                OCI_ATTR_PASSWORD);
  oci_last_status = oci.session_begin(oci_service_of(c), oci_error_of(c), oci_session_of(c), OCI_CRED_RDBMS,
                                      OCI_DEFAULT);
  oci_check(3225, "OCISessionBegin(connect_database)", c);
  // Attached only after the login succeeded; statements run on the service context need this
  // session.
  set_attribute(c->handles[3], OCI_HTYPE_SVCCTX, c->handles[4], 0, OCI_ATTR_SESSION);
  read_charset(c);
  // Last step, so that a failure in the character set query still closes the new session.
  guard.keep();
}

// A refused commit is rolled back and the Connection closed before 3230
// is raised: the script learns that its data is gone.
void oci_close_database(Connection* c, uint32_t commit) {
  if (commit) {
    oci_last_status = oci.trans_commit(oci_service_of(c), oci_error_of(c), OCI_DEFAULT);
    char message[oci_message_size];
    // The message is copied out before oci_release, which frees the error handle it is read from.
    if (oci_status_message("OCITransCommit(close_database)", c, message, sizeof message)) {
      oci_release(c);
      connection_table_remove(c);
      raise_eval_error(3230, "%s", message);
    }
  } else {
    oci.trans_rollback(oci_service_of(c), oci_error_of(c), OCI_DEFAULT);
  }
  if (!succeeded(oci.session_end(oci_service_of(c), oci_error_of(c), oci_session_of(c), OCI_DEFAULT)))
    raise_eval_error(3240, "OCISessionEnd(close_database)");
  if (!succeeded(oci.server_detach(oci_server_of(c), oci_error_of(c), OCI_DEFAULT)))
    raise_eval_error(3245, "OCIServerDetach(close_database)");
  free_handles(c);
}

// A failure at any step raises, and the guard's destructor then frees the handle; the normal path
// frees it explicitly so that the status of the free is checked too.
int32_t oci_exec_sql_only(Connection* c, const sql_object& sql) {
  oci_statement statement(c, 3255, "0CIHandleAlloc:OCI_HTYPE_STMT(exec_sql_only)");
  statement.prepare(sql.text, sql.length, 3260, "0CIStmtPrepare(exec_sql_only)");
  statement.execute(1);
  oci_check(3265, "0CIStmtExecute(exec_sql_only)", c);
  statement.free(3270, "OCIHandleFree(exec_sql_only)");
  return 0;
}

int32_t oci_exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  oci_statement statement(c, 3275, "0CIHandleAlloc:OCI_HTYPE_STMT(exec_sql_bind1)");
  statement.prepare(sql.text, sql.length, 3280, "0CIStmtPrepare(exec_sql_bind1)");
  oci_indicators indicators;
  // Only the placeholders that are not numbered are bound, with values taken from slot 0 onwards.
  // The indicators are local and stay alive through the execute below.
  oci_bind_placeholders(c, statement.get(), sql, vars, false, 0, placeholder_limit, &indicators);
  statement.execute(1);
  oci_check(3285, "OCIStmtExecute(exec_sql_bind)", c);
  statement.free(3290, "OCIHandleFree(exec_sql_bind)");
  return 0;
}

// Runs one prepared statement once per row. The plain placeholders are bound once and keep their
// values, while the numbered ones are bound again for each row. With row_count 0 the statement is
// prepared but not executed.
int32_t oci_exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars, const bind_buffer& rows,
                          int32_t row_count) {
  oci_statement statement(c, 3295, "0CIHandleAlloc:OCI_HTYPE_STMT(exec_sql_bind)");
  statement.prepare(sql.text, sql.length, 3300, "0CIStmtPrepare(exec_sql_bind)");
  oci_indicators indicators;
  oci_bind_placeholders(c, statement.get(), sql, vars, false, 0, sql.entry_count, &indicators);
  for (int32_t r = 0; r < row_count; r++) {
    // The rows lie one after another in the buffer. With 3 numbered placeholders, row 2 starts at
    // slot 6, so index 1 in that row reads slot 7.
    oci_bind_placeholders(c, statement.get(), sql, rows, true, static_cast<uint32_t>(r) * sql.numbered_count,
                          placeholder_limit, &indicators);
    statement.execute(1);
    // A failing row stops the loop; the rows before it stay in the transaction for a later commit
    // or rollback.
    oci_check(3305, "OCIStmtExecute(exec_sql_bind)", c);
  }
  statement.free(3310, "OCIHandleFree(exec_sql_bind)");
  return 0;
}

}  // namespace

// The entries are positional, so their order must follow the fields of db_driver; the last three
// are null.
const db_driver oci_driver = {
    oci_connect_database, oci_close_database, oci_release,     oci_exec_sql_only,
    oci_exec_sql_bind1,   oci_exec_sql_bind,  oci_exec_select, oci_exec_select_aggregate,
    nullptr,              nullptr,            nullptr,
};

}  // namespace zolk

// A stand-in OCI client library for the tests, backed by SQLite: the driver
// loads it by path as it would load the real client, so its loading and
// calling code run for real. The database is an existing SQLite file whose
// table standin_users(name, password) holds the accounts.
//
// OCI_STANDIN_FAIL="<entry point>=<status>", read at each call, makes that
// entry point return the status without doing anything. Built with
// STANDIN_WITHOUT_ERROR_GET it lacks OCIErrorGet (a library that cannot be
// bound whole).
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/oci/oci_client.h"

namespace {

// Maps OCI calls onto one SQLite connection per server handle. The opaque pointers are handle_head
// objects that handle_as checks on the way in, after STANDIN_ENTRY has had its chance to force a
// status. A caller attaches a server, ties server and session to a service handle with OCIAttrSet,
// and begins the session, which opens a transaction. Statement text, binds and defines are only
// kept until OCIStmtExecute compiles the text, binds the values and copies the first row out;
// OCIStmtFetch2 continues from there. Failures leave their text in the error handle for
// OCIErrorGet.
constexpr uint32_t handle_magic = 0x4f434953;
constexpr uint32_t default_data_size = 4000;

// Common start of the handles. Code outside gets it as an untyped pointer, so type is what makes
// the downcast in handle_as possible, and the virtual destructor lets free_handle delete through
// the base.
struct handle_head {
  uint32_t magic = handle_magic;
  uint32_t type;
  explicit handle_head(uint32_t t) : type(t) {}
  virtual ~handle_head() { magic = 0; }
};

// Holds the latest failure. Successful calls do not clear it, so it means something only after a
// call that returned OCI_ERROR.
struct error_handle : handle_head {
  error_handle() : handle_head(OCI_HTYPE_ERROR) {}
  std::string text;
  int32_t code = 0;
  bool set = false;
};

struct env_handle : handle_head {
  env_handle() : handle_head(OCI_HTYPE_ENV) {}
};

// Owns the connection, but the destructor does not close it: OCIServerDetach and OCIHandleFree do.
// A null db means not attached.
struct server_handle : handle_head {
  server_handle() : handle_head(OCI_HTYPE_SERVER) {}
  sqlite3* db = nullptr;
};

struct session_handle : handle_head {
  session_handle() : handle_head(OCI_HTYPE_SESSION) {}
  std::string user;
  std::string password;
  bool begun = false;
};

// Both pointers are borrowed. Freeing a server or session does not reset them, so neither may be
// freed while the service handle is still used.
struct service_handle : handle_head {
  service_handle() : handle_head(OCI_HTYPE_SVCCTX) {}
  server_handle* server = nullptr;
  session_handle* session = nullptr;
};

// Points at the caller's memory, which is read at each execute and not when bound. The caller may
// change the value between executes and must keep it alive until the last one.
struct bind_entry {
  const char* value;
  int32_t size;
  int16_t* indicator;
};

struct define_entry {
  char* buffer = nullptr;
  int32_t size = 0;
  int16_t* indicator = nullptr;
  uint16_t* returned_length = nullptr;
};

struct statement_handle;

// Describes one column, counted from 0. The statement owns it and deletes it at the next execute
// or with itself, so callers must neither keep it longer nor free it.
struct param_handle : handle_head {
  param_handle() : handle_head(OCI_DTYPE_PARAM) {}
  statement_handle* statement = nullptr;
  int column = 0;
};

struct statement_handle : handle_head {
  statement_handle() : handle_head(OCI_HTYPE_STMT) {}
  ~statement_handle() override {
    if (prepared != nullptr) sqlite3_finalize(prepared);
    for (param_handle* p : params) delete p;
  }
  std::string text;
  sqlite3_stmt* prepared = nullptr;
  std::vector<bind_entry> binds;
  std::vector<define_entry> defines;
  std::vector<param_handle*> params;
};

// The status injected for this entry point, if any.
bool injected(const char* entry, oci_status* status) {
  const char* fail = std::getenv("OCI_STANDIN_FAIL");
  if (fail == nullptr) return false;
  size_t n = std::strlen(entry);
  // The '=' must follow the name directly, so a longer name with the same start does not match.
  // For "OCIAttrGet=-1" the name takes 10 characters and the number is read from the 11th on,
  // giving -1.
  if (std::strncmp(fail, entry, n) != 0 || fail[n] != '=') return false;
  *status = static_cast<oci_status>(std::strtol(fail + n + 1, nullptr, 10));
  return true;
}

// Returns from the function that uses it. It stands first in each entry point, so a forced status
// comes back even when the handles are bad.
#define STANDIN_ENTRY(name)                  \
  do {                                       \
    oci_status forced;                       \
    if (injected(name, &forced)) return forced; \
  } while (0)

// Gives null for a null pointer, a foreign magic or another type, which the entry points turn into
// OCI_INVALID_HANDLE. The pointer must have started out as a handle_head*, since that is what the
// untyped pointer is cast back to.
template <typename T>
T* handle_as(const void* h, uint32_t type) {
  auto* head = static_cast<handle_head*>(const_cast<void*>(h));
  if (head == nullptr || head->magic != handle_magic || head->type != type) return nullptr;
  return static_cast<T*>(head);
}

oci_status fail(error_handle* e, const char* text, int32_t code) {
  e->text = text;
  e->code = code;
  e->set = true;
  return OCI_ERROR;
}

// The message belongs to the connection, so it is copied into the handle before the connection is
// used again or closed.
oci_status fail_db(error_handle* e, sqlite3* db) { return fail(e, sqlite3_errmsg(db), sqlite3_errcode(db)); }

oci_status exec_plain(sqlite3* db, const char* sql, error_handle* e) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail_db(e, db);
  return OCI_SUCCESS;
}

// Ends the transaction with the given word and begins the next one.
oci_status end_transaction(OCISvcCtx* service, OCIError* error, const char* word) {
  auto* s = handle_as<service_handle>(service, OCI_HTYPE_SVCCTX);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (s == nullptr || e == nullptr || s->server == nullptr || s->server->db == nullptr) return OCI_INVALID_HANDLE;
  // The session looked at is the one set with OCIAttrSet; OCISessionBegin does not attach it to
  // the service handle by itself.
  if (s->session == nullptr || !s->session->begun) return fail(e, "no session", 1);
  sqlite3* db = s->server->db;
  // When the word fails the old transaction may still be open, and SQLite does not nest
  // transactions, so no new one is begun.
  oci_status status = exec_plain(db, word, e);
  if (status != OCI_SUCCESS) return status;
  return exec_plain(db, "begin", e);
}

bool contains(const char* declared, const char* part) { return strcasestr(declared, part) != nullptr; }

uint16_t data_type(const char* declared) {
  if (declared == nullptr) return SQLT_CHR;
  // INT is tested first and wins over the later words: "FLOATING POINT" contains it and becomes
  // SQLT_INT, while "FLOAT" becomes SQLT_BDOUBLE. Expressions have no declared type and count as
  // text.
  if (contains(declared, "INT")) return SQLT_INT;
  if (contains(declared, "NUMBER") || contains(declared, "NUMERIC") || contains(declared, "DECIMAL"))
    return SQLT_NUM;
  if (contains(declared, "REAL") || contains(declared, "FLOA") || contains(declared, "DOUB"))
    return SQLT_BDOUBLE;
  return SQLT_CHR;
}

uint16_t data_size(const char* declared) {
  // Reads the number after the first parenthesis: "VARCHAR(40)" gives 40 and "NUMBER(10,2)" gives
  // 10, as strtol stops at the comma. A missing or non-positive number gives the default, and
  // large ones are capped at OCI_INDICATOR_MAX.
  const char* open = declared == nullptr ? nullptr : std::strchr(declared, '(');
  if (open == nullptr) return default_data_size;
  long n = std::strtol(open + 1, nullptr, 10);
  if (n < 1) return default_data_size;
  return static_cast<uint16_t>(n > OCI_INDICATOR_MAX ? OCI_INDICATOR_MAX : n);
}

// The current row into the defined buffers; a value longer than its
// buffer is cut, its indicator the full length.
oci_status put_row(statement_handle* st) {
  oci_status status = OCI_SUCCESS;
  for (size_t c = 0; c < st->defines.size(); c++) {
    define_entry& d = st->defines[c];
    if (d.buffer == nullptr) continue;
    int column = static_cast<int>(c);
    if (column >= sqlite3_column_count(st->prepared)) continue;
    if (sqlite3_column_type(st->prepared, column) == SQLITE_NULL) {
      if (d.indicator != nullptr) *d.indicator = -1;
      if (d.returned_length != nullptr) *d.returned_length = 0;
      continue;
    }
    // The text is asked for before the length, because this call may convert the value and the
    // length has to be that of the converted text.
    const unsigned char* text = sqlite3_column_text(st->prepared, column);
    int n = sqlite3_column_bytes(st->prepared, column);
    int copied = n > d.size ? d.size : n;
    if (copied > 0) std::memcpy(d.buffer, text, static_cast<size_t>(copied));
    int16_t indicator = 0;
    // A 10-byte text in a 4-byte buffer gives 4 copied bytes, indicator 10 and returned length 4.
    // The row's status stays OCI_SUCCESS_WITH_INFO even if later columns fit, and those are still
    // filled. No terminator is written.
    if (copied < n) {
      indicator = static_cast<int16_t>(n > OCI_INDICATOR_MAX ? OCI_INDICATOR_MAX : n);
      status = OCI_SUCCESS_WITH_INFO;
    }
    if (d.indicator != nullptr) *d.indicator = indicator;
    if (d.returned_length != nullptr) *d.returned_length = static_cast<uint16_t>(copied);
  }
  return status;
}

oci_status step_row(statement_handle* st, error_handle* e, sqlite3* db) {
  int rc = sqlite3_step(st->prepared);
  if (rc == SQLITE_ROW) return put_row(st);
  if (rc == SQLITE_DONE) return OCI_NO_DATA;
  return fail_db(e, db);
}

// Prepares the kept text anew and binds it by position.
oci_status prepare_and_bind(statement_handle* st, error_handle* e, sqlite3* db) {
  // Column descriptions refer to the compiled statement, so both go together. Clearing the pointer
  // as well means that a failed compile leaves nothing to fetch from, and OCIStmtFetch2 then
  // returns OCI_INVALID_HANDLE.
  if (st->prepared != nullptr) sqlite3_finalize(st->prepared);
  st->prepared = nullptr;
  for (param_handle* p : st->params) delete p;
  st->params.clear();
  if (sqlite3_prepare_v2(db, st->text.c_str(), static_cast<int>(st->text.size()), &st->prepared, nullptr) !=
      SQLITE_OK)
    return fail_db(e, db);
  // SQLite reports success with a null statement for text that is empty or only a comment, and
  // that must not be stepped.
  if (st->prepared == nullptr) return fail(e, "empty statement", SQLITE_MISUSE);
  for (size_t i = 0; i < st->binds.size(); i++) {
    const bind_entry& b = st->binds[i];
    // A position skipped by the caller, or bound to a null pointer, is left unbound, which SQLite
    // treats as NULL.
    if (b.value == nullptr) continue;
    int position = static_cast<int>(i) + 1;
    int rc = b.indicator != nullptr && *b.indicator == -1
                 ? sqlite3_bind_null(st->prepared, position)
                 : sqlite3_bind_text(st->prepared, position, b.value, b.size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return fail_db(e, db);
  }
  return OCI_SUCCESS;
}

void free_handle(handle_head* h) { delete h; }

}  // namespace

extern "C" {

oci_status OCIEnvCreate(OCIEnv** environment, uint32_t, void*, void*) {
  STANDIN_ENTRY("OCIEnvCreate");
  if (environment == nullptr) return OCI_INVALID_HANDLE;
  *environment = reinterpret_cast<OCIEnv*>(static_cast<handle_head*>(new env_handle));
  return OCI_SUCCESS;
}

oci_status OCIHandleAlloc(const void* parent, void** handle, uint32_t handle_type) {
  STANDIN_ENTRY("OCIHandleAlloc");
  if (handle_as<env_handle>(parent, OCI_HTYPE_ENV) == nullptr || handle == nullptr) return OCI_INVALID_HANDLE;
  handle_head* made = nullptr;
  switch (handle_type) {
    case OCI_HTYPE_ERROR: made = new error_handle; break;
    case OCI_HTYPE_SERVER: made = new server_handle; break;
    case OCI_HTYPE_SVCCTX: made = new service_handle; break;
    case OCI_HTYPE_SESSION: made = new session_handle; break;
    case OCI_HTYPE_STMT: made = new statement_handle; break;
    default: return OCI_INVALID_HANDLE;
  }
  *handle = made;
  return OCI_SUCCESS;
}

oci_status OCIHandleFree(void* handle, uint32_t handle_type) {
  STANDIN_ENTRY("OCIHandleFree");
  auto* head = handle_as<handle_head>(handle, handle_type);
  if (head == nullptr) return OCI_INVALID_HANDLE;
  // A server freed without a detach still has its connection. sqlite3_close_v2 keeps it alive
  // until the last statement is finalized, so statement handles may be freed after the server.
  if (handle_type == OCI_HTYPE_SERVER) {
    auto* server = static_cast<server_handle*>(head);
    if (server->db != nullptr) sqlite3_close_v2(server->db);
  }
  free_handle(head);
  return OCI_SUCCESS;
}

// Every environment's handles are freed one by one: nothing is left here.
oci_status OCITerminate(uint32_t) {
  STANDIN_ENTRY("OCITerminate");
  return OCI_SUCCESS;
}

#ifndef STANDIN_WITHOUT_ERROR_GET
oci_status OCIErrorGet(void* error, uint32_t record, int32_t* code, char* buffer, uint32_t size,
                       uint32_t handle_type) {
  STANDIN_ENTRY("OCIErrorGet");
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (e == nullptr || handle_type != OCI_HTYPE_ERROR || buffer == nullptr || size == 0) return OCI_INVALID_HANDLE;
  // There is one record at most, so a caller that counts records upwards gets OCI_NO_DATA at 2.
  // Reading does not clear the record.
  if (record != 1 || !e->set) return OCI_NO_DATA;
  if (code != nullptr) *code = e->code;
  size_t n = e->text.size() < size - 1 ? e->text.size() : size - 1;
  std::memcpy(buffer, e->text.data(), n);
  buffer[n] = '\0';
  return OCI_SUCCESS;
}
#endif

oci_status OCIAttrSet(void* handle, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute) {
  STANDIN_ENTRY("OCIAttrSet");
  if (handle_type == OCI_HTYPE_SVCCTX) {
    auto* s = handle_as<service_handle>(handle, OCI_HTYPE_SVCCTX);
    if (s == nullptr) return OCI_INVALID_HANDLE;
    if (attribute == OCI_ATTR_SERVER) {
      // A value that is no server handle also replaces the earlier server with null, so the
      // service handle is then without one.
      s->server = handle_as<server_handle>(value, OCI_HTYPE_SERVER);
      return s->server == nullptr ? OCI_INVALID_HANDLE : OCI_SUCCESS;
    }
    if (attribute == OCI_ATTR_SESSION) {
      s->session = handle_as<session_handle>(value, OCI_HTYPE_SESSION);
      return s->session == nullptr ? OCI_INVALID_HANDLE : OCI_SUCCESS;
    }
    return OCI_ERROR;
  }
  auto* session = handle_as<session_handle>(handle, OCI_HTYPE_SESSION);
  if (session == nullptr || handle_type != OCI_HTYPE_SESSION) return OCI_INVALID_HANDLE;
  std::string text(static_cast<const char*>(value), size);
  if (attribute == OCI_ATTR_USERNAME) session->user = text;
  else if (attribute == OCI_ATTR_PASSWORD) session->password = text;
  else return OCI_ERROR;
  return OCI_SUCCESS;
}

oci_status OCIAttrGet(const void* handle, uint32_t handle_type, void* value, uint32_t* size,
                      uint32_t attribute) {
  STANDIN_ENTRY("OCIAttrGet");
  auto* p = handle_as<param_handle>(handle, OCI_DTYPE_PARAM);
  if (p == nullptr || handle_type != OCI_DTYPE_PARAM || value == nullptr) return OCI_INVALID_HANDLE;
  // Stays valid as long as p does, because prepare_and_bind deletes the column descriptions
  // whenever it drops the compiled statement.
  sqlite3_stmt* prepared = p->statement->prepared;
  const char* declared = sqlite3_column_decltype(prepared, p->column);
  if (attribute == OCI_ATTR_NAME) {
    // The name is SQLite's own memory and goes away with the compiled statement, so the caller
    // must copy it before the next execute.
    const char* name = sqlite3_column_name(prepared, p->column);
    if (name == nullptr) return OCI_ERROR;
    *static_cast<const char**>(value) = name;
    if (size != nullptr) *size = static_cast<uint32_t>(std::strlen(name));
    return OCI_SUCCESS;
  }
  if (attribute == OCI_ATTR_DATA_TYPE) {
    *static_cast<uint16_t*>(value) = data_type(declared);
    return OCI_SUCCESS;
  }
  if (attribute == OCI_ATTR_DATA_SIZE) {
    *static_cast<uint16_t*>(value) = data_size(declared);
    return OCI_SUCCESS;
  }
  return OCI_ERROR;
}

oci_status OCIServerAttach(OCIServer* server, OCIError* error, const char* db, int32_t length, uint32_t) {
  STANDIN_ENTRY("OCIServerAttach");
  auto* s = handle_as<server_handle>(server, OCI_HTYPE_SERVER);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (s == nullptr || e == nullptr || db == nullptr || length < 0) return OCI_INVALID_HANDLE;
  std::string path(db, static_cast<size_t>(length));
  sqlite3* opened = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error and no empty database appears.
  if (sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite hands out a connection even when opening fails. The message is taken from it first,
    // then it is closed.
    oci_status status = fail_db(e, opened);
    sqlite3_close(opened);
    return status;
  }
  s->db = opened;
  return OCI_SUCCESS;
}

oci_status OCIServerDetach(OCIServer* server, OCIError* error, uint32_t) {
  STANDIN_ENTRY("OCIServerDetach");
  auto* s = handle_as<server_handle>(server, OCI_HTYPE_SERVER);
  if (s == nullptr || handle_as<error_handle>(error, OCI_HTYPE_ERROR) == nullptr) return OCI_INVALID_HANDLE;
  if (s->db != nullptr) sqlite3_close_v2(s->db);
  // With db null, calls through a service handle tied to this server return OCI_INVALID_HANDLE,
  // and a second detach succeeds without effect.
  s->db = nullptr;
  return OCI_SUCCESS;
}

oci_status OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t, uint32_t) {
  STANDIN_ENTRY("OCISessionBegin");
  auto* s = handle_as<service_handle>(service, OCI_HTYPE_SVCCTX);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  auto* u = handle_as<session_handle>(session, OCI_HTYPE_SESSION);
  if (s == nullptr || e == nullptr || u == nullptr || s->server == nullptr || s->server->db == nullptr)
    return OCI_INVALID_HANDLE;
  sqlite3* db = s->server->db;
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "select 1 from standin_users where name = ?1 and password = ?2", -1, &check,
                         nullptr) != SQLITE_OK)
    return fail_db(e, db);
  sqlite3_bind_text(check, 1, u->user.data(), static_cast<int>(u->user.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(check, 2, u->password.data(), static_cast<int>(u->password.size()), SQLITE_TRANSIENT);
  // Anything but a row counts as a refusal, an error while stepping included.
  bool found = sqlite3_step(check) == SQLITE_ROW;
  sqlite3_finalize(check);
  if (!found) return fail(e, ("login refused for user " + u->user).c_str(), 1017);
  // From here on changes belong to an open transaction and last only once OCITransCommit has run.
  // begun is set only if that transaction could start.
  oci_status status = exec_plain(db, "begin", e);
  if (status == OCI_SUCCESS) u->begun = true;
  return status;
}

oci_status OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t) {
  STANDIN_ENTRY("OCISessionEnd");
  auto* s = handle_as<service_handle>(service, OCI_HTYPE_SVCCTX);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  auto* u = handle_as<session_handle>(session, OCI_HTYPE_SESSION);
  if (s == nullptr || e == nullptr || u == nullptr) return OCI_INVALID_HANDLE;
  if (!u->begun) return OCI_SUCCESS;
  // Cleared before the rollback, so the session counts as ended even if that fails or the server
  // is already detached. Work not yet committed is dropped, so a commit has to come first.
  u->begun = false;
  if (s->server == nullptr || s->server->db == nullptr) return OCI_INVALID_HANDLE;
  return exec_plain(s->server->db, "rollback", e);
}

// The session stays begun, and end_transaction opens the next transaction at once.
oci_status OCITransCommit(OCISvcCtx* service, OCIError* error, uint32_t) {
  STANDIN_ENTRY("OCITransCommit");
  return end_transaction(service, error, "commit");
}

oci_status OCITransRollback(OCISvcCtx* service, OCIError* error, uint32_t) {
  STANDIN_ENTRY("OCITransRollback");
  return end_transaction(service, error, "rollback");
}

oci_status OCIStmtPrepare(OCIStmt* statement, OCIError* error, const char* text, uint32_t length, uint32_t,
                          uint32_t) {
  STANDIN_ENTRY("OCIStmtPrepare");
  auto* st = handle_as<statement_handle>(statement, OCI_HTYPE_STMT);
  if (st == nullptr || handle_as<error_handle>(error, OCI_HTYPE_ERROR) == nullptr || text == nullptr)
    return OCI_INVALID_HANDLE;
  // Only the text is kept, by length and not by terminator, so a syntax error shows up at
  // OCIStmtExecute. Binds and defines made earlier on the handle stay in place.
  st->text.assign(text, length);
  return OCI_SUCCESS;
}

oci_status OCIBindByPos(OCIStmt* statement, OCIBind** bind, OCIError* error, uint32_t position, void* value,
                        int32_t size, uint16_t type, int16_t* indicator) {
  STANDIN_ENTRY("OCIBindByPos");
  auto* st = handle_as<statement_handle>(statement, OCI_HTYPE_STMT);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (st == nullptr || e == nullptr || position == 0 || size < 0) return OCI_INVALID_HANDLE;
  if (type != SQLT_CHR) return fail(e, "bind type not supported", SQLITE_MISUSE);
  // Binding position 3 first makes three entries, the first two with null values that
  // prepare_and_bind passes over. Binding a position again replaces its entry.
  if (st->binds.size() < position) st->binds.resize(position, bind_entry{nullptr, 0, nullptr});
  st->binds[position - 1] = {static_cast<const char*>(value), size, indicator};
  if (bind != nullptr) *bind = reinterpret_cast<OCIBind*>(&st->binds);
  return OCI_SUCCESS;
}

oci_status OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, uint32_t position,
                          void* buffer, int32_t size, uint16_t type, int16_t* indicator,
                          uint16_t* returned_length, uint32_t) {
  STANDIN_ENTRY("OCIDefineByPos");
  auto* st = handle_as<statement_handle>(statement, OCI_HTYPE_STMT);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (st == nullptr || e == nullptr || position == 0 || size < 0) return OCI_INVALID_HANDLE;
  if (type != SQLT_CHR) return fail(e, "define type not supported", SQLITE_MISUSE);
  // put_row reads these entries for each row, so a define made between describing and fetching, or
  // between two fetches, applies from the next row on.
  if (st->defines.size() < position) st->defines.resize(position);
  st->defines[position - 1] = {static_cast<char*>(buffer), size, indicator, returned_length};
  if (define != nullptr) *define = reinterpret_cast<OCIDefine*>(&st->defines);
  return OCI_SUCCESS;
}

// A query describes at 0 iterations and fetches its first row at 1; any
// other statement runs at 1.
oci_status OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, uint32_t iterations,
                          uint32_t, uint32_t) {
  STANDIN_ENTRY("OCIStmtExecute");
  auto* s = handle_as<service_handle>(service, OCI_HTYPE_SVCCTX);
  auto* st = handle_as<statement_handle>(statement, OCI_HTYPE_STMT);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (s == nullptr || st == nullptr || e == nullptr || s->server == nullptr || s->server->db == nullptr)
    return OCI_INVALID_HANDLE;
  sqlite3* db = s->server->db;
  // Compiled anew on each call, so describing at 0 and then running at 1 compiles twice, and
  // column descriptions taken in between are deleted by the second call.
  oci_status status = prepare_and_bind(st, e, db);
  if (status != OCI_SUCCESS) return status;
  bool query = sqlite3_column_count(st->prepared) > 0;
  if (iterations == 0) return query ? OCI_SUCCESS : fail(e, "iterations is 0 for a statement that is no query", 1);
  status = step_row(st, e, db);
  // A statement without columns finishes with OCI_NO_DATA from step_row, which here means success;
  // for a query the same status means that there is no first row. More iterations than 1 still run
  // it once.
  if (!query && status == OCI_NO_DATA) return OCI_SUCCESS;
  return status;
}

oci_status OCIStmtFetch2(OCIStmt* statement, OCIError* error, uint32_t, uint32_t, int32_t, uint32_t) {
  STANDIN_ENTRY("OCIStmtFetch2");
  auto* st = handle_as<statement_handle>(statement, OCI_HTYPE_STMT);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (st == nullptr || e == nullptr || st->prepared == nullptr) return OCI_INVALID_HANDLE;
  // One row per call, whatever count was asked for. The execute has already delivered row 1, so
  // the first fetch gives row 2.
  return step_row(st, e, sqlite3_db_handle(st->prepared));
}

oci_status OCIParamGet(const void* statement, uint32_t handle_type, OCIError* error, void** parameter,
                       uint32_t position) {
  STANDIN_ENTRY("OCIParamGet");
  auto* st = handle_as<statement_handle>(statement, OCI_HTYPE_STMT);
  auto* e = handle_as<error_handle>(error, OCI_HTYPE_ERROR);
  if (st == nullptr || e == nullptr || handle_type != OCI_HTYPE_STMT || parameter == nullptr)
    return OCI_INVALID_HANDLE;
  if (st->prepared == nullptr || position == 0 ||
      position > static_cast<uint32_t>(sqlite3_column_count(st->prepared)))
    return fail(e, "no such column", SQLITE_RANGE);
  auto* p = new param_handle;
  p->statement = st;
  p->column = static_cast<int>(position) - 1;
  // Each call makes a new description, even for the same column, and they add up here until the
  // next execute.
  st->params.push_back(p);
  *parameter = p;
  return OCI_SUCCESS;
}

}  // extern "C"

// The OCI driver's status check, statement handles and binds.
#include "database/oci/oci_calls.h"

#include <cstdio>
#include <cstring>

#include "database/binds.h"
#include "database/connections.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

// Turns OCI results into script errors and manages one statement's life. A call stores its result
// in oci_last_status, and oci_check reads that shared value, so no other recording call may come
// between the two. A statement goes through prepare, oci_bind_placeholders, execute and free in
// that order, with oci_statement holding the handle throughout.
oci_status oci_last_status = OCI_SUCCESS;

namespace {

constexpr uint32_t client_text_size = 512;

struct status_name {
  oci_status status;
  const char* name;
};
constexpr status_name status_names[] = {
    {OCI_INVALID_HANDLE, "OCI_INVALID_HANDLE"}, {OCI_STILL_EXECUTING, "OCI_STILL_EXECUTE"},
    {OCI_CONTINUE, "OCI_CONTINUE"},             {OCI_NEED_DATA, "OCI_NEED_DATA"},
    {OCI_NO_DATA, "OCI_NODATA"},
};

}  // namespace

// The slot numbers are repeated as plain indexes in the connect and release code of
// oci_driver.cpp, so both must change together.
OCIEnv* oci_env_of(const Connection* c) { return static_cast<OCIEnv*>(c->handles[0]); }
OCIError* oci_error_of(const Connection* c) { return static_cast<OCIError*>(c->handles[1]); }
OCIServer* oci_server_of(const Connection* c) { return static_cast<OCIServer*>(c->handles[2]); }
OCISvcCtx* oci_service_of(const Connection* c) { return static_cast<OCISvcCtx*>(c->handles[3]); }
OCISession* oci_session_of(const Connection* c) { return static_cast<OCISession*>(c->handles[4]); }

// OCI_NO_DATA counts as a failure here, so a caller that accepts an empty result must test for it
// first. Status -2 with the text "prepare" gives "OCI_INVALID_HANDLE{prepare}"; a status outside
// the table, such as 7, gives "OCI_STATUS(7){prepare}".
bool oci_status_message(const char* text, const Connection* c, char* message, uint32_t size) {
  oci_status status = oci_last_status;
  if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) return false;
  if (status == OCI_ERROR) {
    char client_text[client_text_size] = {};
    int32_t code = 0;
    // Reads the Connection's error handle, so the message must be built before that handle is
    // freed.
    oci.error_get(oci_error_of(c), 1, &code, client_text, client_text_size, OCI_HTYPE_ERROR);
    std::snprintf(message, size, "%.*s{%s}", static_cast<int>(strnlen(client_text, client_text_size)),
                  client_text, text);
    return true;
  }
  for (const status_name& s : status_names) {
    if (s.status == status) {
      std::snprintf(message, size, "%s{%s}", s.name, text);
      return true;
    }
  }
  std::snprintf(message, size, "OCI_STATUS(%d){%s}", status, text);
  return true;
}

void oci_check(uint32_t code, const char* text, const Connection* c) {
  char message[oci_message_size];
  // The message goes through "%s" because client text may itself contain percent signs.
  if (oci_status_message(text, c, message, sizeof message)) raise_eval_error(code, "%s", message);
}

oci_statement::oci_statement(const Connection* c, uint32_t code, const char* text) : c_(c) {
  void* made = nullptr;
  oci_last_status = oci.handle_alloc(oci_env_of(c), &made, OCI_HTYPE_STMT);
  if (oci_last_status == OCI_SUCCESS || oci_last_status == OCI_SUCCESS_WITH_INFO)
    statement_ = static_cast<OCIStmt*>(made);
  oci_check(code, text, c);
}

oci_statement::~oci_statement() {
  // Leaves oci_last_status untouched, so cleanup does not overwrite the status of the call that
  // failed.
  if (statement_ != nullptr) oci.handle_free(statement_, OCI_HTYPE_STMT);
}

void oci_statement::prepare(const char* text, uint32_t length, uint32_t code, const char* call) {
  oci_last_status = oci.stmt_prepare(statement_, oci_error_of(c_), text, length, OCI_NTV_SYNTAX, OCI_DEFAULT);
  oci_check(code, call, c_);
}

// Does not check the status, because callers handle OCI_NO_DATA and failures differently.
oci_status oci_statement::execute(uint32_t iterations) {
  oci_last_status =
      oci.stmt_execute(oci_service_of(c_), statement_, oci_error_of(c_), iterations, 0, OCI_DEFAULT);
  return oci_last_status;
}

void oci_statement::free(uint32_t code, const char* text) {
  OCIStmt* s = statement_;
  // Cleared before the check: if the check raises, the destructor must not free the handle a
  // second time.
  statement_ = nullptr;
  oci_last_status = oci.handle_free(s, OCI_HTYPE_STMT);
  oci_check(code, text, c_);
}

void oci_bind_placeholders(const Connection* c, OCIStmt* s, const sql_object& sql, const bind_buffer& binds,
                           bool numbered, uint32_t base, uint32_t limit, oci_indicators* indicators) {
  uint32_t bound = 0;
  for (uint32_t i = 0; i < sql.placeholder_count && bound < limit; i++) {
    // Skipped placeholders still advance i, which is the position in the whole statement. With
    // kinds plain, numbered, plain, a plain pass binds positions 1 and 3.
    if ((sql.category[i] == category_numbered) != numbered) continue;
    uint32_t slot = base + sql.index_in_category[i];
    uint32_t length = binds.lengths[slot];
    // Indexed by statement position, so separate passes for plain and numbered placeholders can
    // share one indicator array without overlap.
    indicators->of[i] = length == 0 ? -1 : 0;
    OCIBind* bind = nullptr;
    oci_last_status = oci.bind_by_pos(s, &bind, oci_error_of(c), i + 1, const_cast<char*>(binds.value(slot)),
                                      static_cast<int32_t>(length), SQLT_CHR, &indicators->of[i]);
    oci_check(3250, "OCIBindByPos(exec_sql_bind)", c);
    ++bound;
  }
}

}  // namespace zolk

// What the OCI driver's operations share: the Connection's handles, the
// status of the latest checked call and its check, statement handles
// freed on every way out, and the binds.
#pragma once

#include <cstdint>

#include "database/oci/oci_library.h"

namespace zolk {

struct Connection;
struct sql_object;
struct bind_buffer;

// The status of the latest checked call.
extern oci_status oci_last_status;

OCIEnv* oci_env_of(const Connection* c);
OCIError* oci_error_of(const Connection* c);
OCIServer* oci_server_of(const Connection* c);
OCISvcCtx* oci_service_of(const Connection* c);
OCISession* oci_session_of(const Connection* c);

constexpr uint32_t oci_message_size = 1024;

// The message of the last status for the call text: false when the status
// is success; the client's own text for OCI_ERROR (record 1 of the error
// handle), the status's name otherwise.
bool oci_status_message(const char* text, const Connection* c, char* message, uint32_t size);

// Raises EVAL code with that message when the last status is a failure.
void oci_check(uint32_t code, const char* text, const Connection* c);

// A statement handle of the Connection, freed when the guard ends unless
// free() was called (its status is checked there).
class oci_statement {
 public:
  oci_statement(const Connection* c, uint32_t code, const char* text);
  ~oci_statement();
  oci_statement(const oci_statement&) = delete;
  oci_statement& operator=(const oci_statement&) = delete;

  OCIStmt* get() const { return statement_; }
  void prepare(const char* text, uint32_t length, uint32_t code, const char* call);
  // Runs the statement with that many iterations; the status is recorded.
  oci_status execute(uint32_t iterations);
  void free(uint32_t code, const char* text);

 private:
  const Connection* c_;
  OCIStmt* statement_ = nullptr;
};

// Indicators of the bound placeholders: 0 for a value, -1 (NULL) for an
// empty one; they must live until the statement has run.
struct oci_indicators {
  int16_t of[256];
};

// Binds the placeholders of one kind (numbered or not) by position from
// the buffer, slot = base + the placeholder's index in its category; at
// most `limit` of them. 3250.
void oci_bind_placeholders(const Connection* c, OCIStmt* s, const sql_object& sql, const bind_buffer& binds,
                           bool numbered, uint32_t base, uint32_t limit, oci_indicators* indicators);

}  // namespace zolk

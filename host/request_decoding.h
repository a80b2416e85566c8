// Request input: the body (exactly CONTENT_LENGTH bytes, or the test-mode
// argument), the request_records decoded in place into the TOP text, module
// names, the token and globals. Fields are percent-decoded by
// wire/percent_coding.h.
//
// Field forms read here (see wire/counted_fields.h for the writers):
//   counted_number   '0'..'=' (n digits, n = 0..13), the digits
//   counted_field    '0'..'=' raw or 'A'..'M' percent-encoded (n = 0..12),
//                    n digits giving the payload length L, L bytes
//   section length   '0'..'9' or 'A'..'J' (n = 0..9), n digits giving L; the
//                    next record begins L bytes after the last digit
// Every count and length is bounded by the bytes left in its section and in
// the body; a field that runs past them raises 1540.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/token.h"
#include "wire/percent_coding.h"

namespace zolk {

// Bodies up to this size use the static buffer; longer ones a heap buffer of
// length + 512 bytes.
constexpr uint32_t request_static_limit = 15868;
constexpr uint32_t request_buffer_size = 16384;
constexpr uint32_t request_test_limit = 16383;
constexpr uint64_t content_length_limit = 64ull * 1024 * 1024;
constexpr uint32_t request_top_limit = 255;
constexpr uint32_t request_temporary_limit = 1024;
constexpr uint32_t request_hash_limit = 65525;
constexpr uint32_t request_log_name_limit = 64;

struct request_state {
  char* body;  // the body and a NUL, decoded in place
  uint32_t length;
  uint8_t heap;
  char* top_text;  // of the last 'P' record, NUL-terminated; null when none
  uint32_t top_length;
  uint8_t no_debugger_modules;  // an 'L' record was read
};
extern request_state g_request;
// Back to no body (a heap body is freed); tests.
void request_reset();

// Reads exactly CONTENT_LENGTH bytes (the variable's text, null when unset:
// 0) from in into the request buffer. Returns null, or the message with
// which the process must end.
const char* request_read_body(std::FILE* in, const char* content_length);
// CGI mode: the body from standard input (fatal_exit on failure), then the
// header line "Content-type: text/plane;charset=UTF-8\n\n".
void request_read_cgi();
// Test mode: the request text is the first plain argument (cut to 16383
// bytes); no header line.
void request_take_text(const char* text);

// A position in the body and the end of the section (or body) being read.
struct request_cursor {
  char* p;
  char* end;
};

// What the decoder hands back to the request run, one item at a time.
enum class request_item_kind : uint8_t {
  end,            // no record left
  module_name,    // an 'M' name inside MODULE_DIR (text writable, NUL-terminated)
  global_record,  // an 'I', 'D', 'S' or 'A' record: the next call binds its globals
  token,          // a 'Q' record: the seed (text) and the check
  log_name,       // an 'l' record's plain file name for LOGFILE (NUL-terminated)
};
struct request_item {
  request_item_kind kind;
  char* text;
  uint32_t length;
  char* check;
  uint32_t check_length;
};

// Decodes the body's records in order, pulled one item at a time; the other
// records (TOP text, 'L', globals) it keeps itself. Errors are raised.
class request_decoder {
 public:
  // Over the body in g_request; 'M' names are checked against module_dir.
  explicit request_decoder(const char* module_dir);
  request_item next();

 private:
  // Reads the record at body_; true when it gives an item.
  bool read_record(request_item* item);

  request_cursor body_;
  request_cursor modules_ = {};  // the names of an 'M' record not yet given
  uint64_t modules_left_ = 0;
  char global_record_ = 0;  // the type of the global record given last
  const char* module_dir_;
};

// The journal line of a refused 'l' name (NUL-terminated): by the decoder
// for a name that is no plain file name, by the request run for one the
// journal refuses.
void request_log_name_refused(const char* name);

// After the last record: with two plain arguments the second one gives
// string globals ("name = value; ..."); with one or more than two, 1775; in
// CGI mode (no plain arguments) the token test under the given settings.
void request_finish(const token_settings& token, uint32_t plain_args, const char* second_arg, int64_t now);

// client_ip bound as the client address text, or `undefined` when the
// address is unknown: bound after the request's globals, so that a request
// cannot set it.
void bind_client_ip(uint32_t client_address);

// An 'M' name stays inside MODULE_DIR: no NUL, no leading separator, no
// colon, no ".." part, and an existing file resolves to a path under it.
bool module_name_inside(const char* module_dir, const char* name, uint32_t length);

// A counted_number (1500, 1505).
uint64_t request_read_count(request_cursor* cursor);
// A counted_field decoded in place (strict), NUL-terminated; its decoded
// length, *text at it and *hash its name_hash (1520, 1525, 1510).
uint32_t request_read_text(request_cursor* cursor, char** text, uint32_t* hash);

}  // namespace zolk

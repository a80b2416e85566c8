// The module fetch's exchange: 'M', the module payload, the breakpoints.
#include "debugger/module_fetch.h"

#include <cstring>

#include "debugger/base64.h"
#include "debugger/breakpoints.h"
#include "debugger/connection.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// The received module payload, and the decoded image; both grow to the
// largest module fetched.
struct grown_buffer {
  char* bytes = nullptr;
  uint32_t capacity = 0;
  char* room(uint32_t size) {
    if (size > capacity) {
      char* fresh = static_cast<char*>(heap_alloc(size));
      heap_free(bytes);
      bytes = fresh;
      capacity = size;
    }
    return bytes;
  }
};
grown_buffer module_text;
grown_buffer image_bytes;
char breakpoint_text[dbg_breakpoint_text_limit + 1];

bool not_supplied(const char* payload, int32_t length) {
  return length >= 4 && std::memcmp(payload, "&&&&", 4) == 0;
}

// A payload's header, refused (the connection dropped) when longer than limit.
int32_t payload_length(uint64_t limit) {
  int32_t n = dbg_recv_number(dbg_waits.payload);
  if (static_cast<uint64_t>(n) > limit) dbg_abort();
  return n;
}

void send_module_request(const char* name) {
  char buffer[dbg_header_room + 1 + dbg_module_name_limit];
  char* payload = buffer + dbg_header_room;
  size_t length = std::strlen(name);
  if (length > dbg_module_name_limit) length = dbg_module_name_limit;
  payload[0] = 'M';
  std::memcpy(payload + 1, name, length);
  uint32_t message_length = 0;
  const char* message = dbg_frame(payload, static_cast<uint32_t>(length) + 1, &message_length);
  dbg_send(message, message_length, static_cast<int32_t>(length) + 1);
}

// The exchange itself; -1 when the client does not supply the module, else
// the module payload's length.
int32_t receive_module(uint32_t module_index, uint64_t limit) {
  int32_t n = payload_length(limit);
  char* text = module_text.room(static_cast<uint32_t>(n) + 4);
  dbg_recv(text, n, dbg_waits.payload, n);
  if (not_supplied(text, n)) return -1;
  int32_t m = payload_length(dbg_breakpoint_text_limit);
  dbg_recv(breakpoint_text, m, dbg_waits.payload, m);
  if (not_supplied(breakpoint_text, m)) return -1;
  dbg_apply_breakpoint_text(module_index, breakpoint_text, static_cast<uint32_t>(m));
  return n;
}

}  // namespace

dbg_module_payload dbg_request_module(const char* name, uint32_t module_index, uint64_t limit) {
  if (!dbg_connected()) return {dbg_module_kind::none, nullptr, 0};
  int32_t n = -1;
  try {
    send_module_request(name);
    n = receive_module(module_index, limit);
  } catch (const dbg_socket_failure&) {
    return {dbg_module_kind::none, nullptr, 0};
  }
  if (n < 0) return {dbg_module_kind::none, nullptr, 0};
  char* text = module_text.bytes;
  if (n == 0) return {dbg_module_kind::source, text, 0};
  auto length = static_cast<uint32_t>(n) - 1;
  if (text[0] != 'o') return {dbg_module_kind::source, text + 1, length};
  char* out = image_bytes.room(base64_decoded_room(length));
  return {dbg_module_kind::image, out, base64_decode(text + 1, length, out)};
}

}  // namespace zolk

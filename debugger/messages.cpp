// Debug texts, console lines, traces and the end message.
#include "debugger/messages.h"

#include <cstring>

#include "debugger/breakpoints.h"
#include "debugger/connection.h"
#include "engine/debugger_hooks.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Builds the debugger's outgoing messages behind free header room, so that dbg_post can put the
// header in place without moving the payload. dbg_messages_attach hands the senders to the engine,
// which then calls them as hooks. Each checks dbg_connected first, because the hooks may still be
// called after a failed send has closed the socket. Calls and returns share trace_text, which can
// grow; dbg_end_request sends the last message and closes.
constexpr uint32_t trace_buffer_size = 4096;

void send_debug_text(const char* text, uint32_t length) {
  if (!dbg_connected()) return;
  char buffer[dbg_header_room + 1 + debugger_text_limit];
  char* payload = buffer + dbg_header_room;
  // A longer text is cut, not refused; buffer has room for the header, the 'D' and exactly this
  // many bytes.
  if (length > debugger_text_limit) length = debugger_text_limit;
  payload[0] = 'D';
  std::memcpy(payload + 1, text, length);
  dbg_post(payload, length + 1);
}

void send_console_line(char* buffer, uint32_t room, uint32_t length) {
  // The caller has already left room bytes before the line, and the header is written into their
  // end; the line's first byte serves as the message type.
  if (dbg_connected()) dbg_post(buffer + room, length);
}

const char* trace_point(const function_cell* fn) {
  return dbg_connected() ? dbg_find_trace_point(fn) : nullptr;
}

// A trace message being built: the header room, then the payload, in a
// text_buffer that moves to the heap when it needs more room.
struct trace_text {
  char inline_buffer[trace_buffer_size];
  text_buffer out;
  trace_text() {
    text_buffer_init(&out, inline_buffer, trace_buffer_size);
    // Starting past the header room makes every append land in the payload; post subtracts the
    // same amount again.
    out.length = dbg_header_room;
  }
  trace_text(const trace_text&) = delete;
  trace_text& operator=(const trace_text&) = delete;
  ~trace_text() { text_buffer_free(&out); }
  void append(const char* piece, uint32_t size) { text_buffer_append(&out, piece, size); }
  void append(const char* piece) { append(piece, static_cast<uint32_t>(std::strlen(piece))); }
  // A value's text, strings between double quotes.
  void append_value(value_handle v) {
    // stringify_append works on unsigned counters and may move the text, so the buffer's fields
    // are copied out and all written back, the data pointer included.
    auto length = static_cast<uint32_t>(out.length);
    auto capacity = static_cast<uint32_t>(out.capacity);
    auto heap = static_cast<uint32_t>(out.heap);
    out.data = stringify_append(v, &length, out.data, &capacity, &heap, 1);
    out = {static_cast<int32_t>(capacity), static_cast<int32_t>(length), static_cast<int32_t>(heap), out.data};
  }
  void post() { dbg_post(out.data + dbg_header_room, static_cast<uint32_t>(out.length) - dbg_header_room); }
};

}  // namespace

void dbg_messages_attach() {
  dbg_records_reset();
  set_debugger_text_sink(send_debug_text);
  // Assigning the whole struct also resets call_entered and call_left, so dbg_stepping_attach has
  // to run after this.
  g_debugger_hooks = {send_console_line, trace_point, dbg_send_call, dbg_send_return};
}

void dbg_send_call(const char* trace, const var_slot* parameters, uint32_t count) {
  if (!dbg_connected()) return;
  trace_text out;
  // With trace text "t" and parameters a = 1 and b = "x" the payload is At( a=1, b="x" ); without
  // parameters it is At( ).
  out.append("A");
  out.append(trace);
  out.append("(");
  for (uint32_t i = 0; i < count; i++) {
    out.append(i == 0 ? " " : ", ");
    name_atom atom = slot_atom(parameters[i]);
    out.append(atom_text(atom), atom_text_length(atom));
    out.append("=");
    out.append_value(parameters[i].value);
  }
  out.append(" )");
  out.post();
}

void dbg_send_return(const char* trace, value_handle value) {
  if (!dbg_connected()) return;
  trace_text out;
  out.append("R");
  out.append(trace);
  out.append("( ");
  out.append_value(value);
  out.append(" )");
  out.post();
}

void dbg_end_request() {
  if (!dbg_connected()) return;
  char buffer[dbg_header_room + 1];
  buffer[dbg_header_room] = 'X';
  dbg_post(buffer + dbg_header_room, 1);
  // Does nothing more if the post failed, as the socket is then closed already.
  dbg_close();
}

}  // namespace zolk

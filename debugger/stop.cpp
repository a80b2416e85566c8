// The stop: the call stack ('S') and the position ('B') sent, then the
// client's commands served until a step command.
#include <cstdio>
#include <cstring>

#include "debugger/breakpoints.h"
#include "debugger/connection.h"
#include "debugger/evaluation.h"
#include "debugger/stepping.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "platform/clock.h"

namespace zolk {

namespace {

constexpr uint32_t call_stack_buffer_size = 4096;
// The longest call-stack entry sent; the entry buffer is one byte larger for the terminating zero
// that snprintf writes.
constexpr uint32_t call_stack_entry_limit = 2047;
constexpr int32_t command_wait_ms = 7200000;  // two hours for the next command
constexpr uint32_t stop_pause_ms = 2;

// The received command; grows to the longest one.
char* command_text = nullptr;
uint32_t command_capacity = 0;

// The old buffer is freed before the larger one is allocated, so nothing received earlier is
// carried over and a pointer from a previous call is dead once the buffer grows.
char* command_room(uint32_t size) {
  if (size > command_capacity) {
    heap_free(command_text);
    command_text = static_cast<char*>(heap_alloc(size));
    command_capacity = size;
  }
  return command_text;
}

const char* function_name_text(const dbg_call_record& r) {
  return r.function_name == h_no_value ? "" : atom_text(r.function_name);
}

void send_call_stack() {
  char inline_buffer[call_stack_buffer_size];
  text_buffer out;
  text_buffer_init(&out, inline_buffer, call_stack_buffer_size);
  // The payload starts dbg_header_room bytes into the buffer, so the space before it stays free
  // when dbg_frame gets its address.
  out.length = dbg_header_room;
  text_buffer_append(&out, "S", 1);
  char entry[call_stack_entry_limit + 1];
  // Record 0, the top level, is left out; with dbg_call_current at 0 the payload is the bare "S".
  for (uint32_t i = 1; i <= dbg_call_current; i++) {
    const dbg_call_record& r = dbg_call_records[i];
    int n = std::snprintf(entry, sizeof entry, "%s:%s:%d:%d", module_name(r.module), function_name_text(r),
                          r.line, r.column);
    if (n < 0) n = 0;
    if (i > 1) text_buffer_append(&out, ";", 1);
    // snprintf returns the length the whole text would have had, not what it stored. A result of
    // 3000 means entry was cut, and 2047 characters are appended.
    text_buffer_append(&out, entry, n < static_cast<int>(sizeof entry) ? static_cast<uint32_t>(n)
                                                                        : call_stack_entry_limit);
  }
  uint32_t message_length = 0;
  const char* message = dbg_frame(out.data + dbg_header_room, static_cast<uint32_t>(out.length) - dbg_header_room,
                                  &message_length);
  // The text may have outgrown inline_buffer, so it is freed on both paths; the rethrow lets
  // dbg_stop see a socket failure.
  try {
    dbg_send(message, message_length, out.length - static_cast<int32_t>(dbg_header_room));
  } catch (...) {
    text_buffer_free(&out);
    throw;
  }
  text_buffer_free(&out);
}

void send_stop_position(const dbg_call_record& r) {
  char buffer[dbg_header_room + 1 + 1100];
  char* payload = buffer + dbg_header_room;
  int n = std::snprintf(payload, sizeof buffer - dbg_header_room, "B%s:%d:%d", module_name(r.module), r.line,
                        r.column);
  auto length = static_cast<uint32_t>(n < 0 ? 0 : n);
  // Same cut as for the call stack: a longer text was stored only up to the last byte before the
  // terminator, so the length must not reach past it.
  if (length >= sizeof buffer - dbg_header_room) length = sizeof buffer - dbg_header_room - 1;
  uint32_t message_length = 0;
  const char* message = dbg_frame(payload, length, &message_length);
  dbg_send(message, message_length, static_cast<int32_t>(length));
}

// 'B', 'b' and 'T': the module named up to the first ':' gets the list
// after it; an unknown module changes nothing.
void replace_records(char kind, const char* text, uint32_t length) {
  const char* end = text + length;
  const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
  if (colon == nullptr) return;
  int32_t module = dbg_module_index(text, colon);
  if (module < 0) return;
  dbg_module_records& r = dbg_records[module];
  // The bytes after the colon: for "m:abc" the length is 5, the colon stands at 1 and rest is 3.
  // An empty list gives 0 and is still handed to the parser.
  auto rest = static_cast<uint32_t>(end - colon - 1);
  if (kind == 'B') dbg_parse_break_lines(colon + 1, rest, &r.break_lines);
  if (kind == 'b') dbg_parse_conditions(colon + 1, rest, &r.conditions);
  if (kind == 'T') dbg_parse_trace_points(colon + 1, rest, &r.trace_points);
}

// A command other than a step; anything unknown is ignored.
void serve_command(char* text, uint32_t length) {
  // Must come first: text[0] would otherwise be read from an empty command, and length - 1 would
  // wrap around.
  if (length == 0) return;
  if (text[0] == 'B' || text[0] == 'b' || text[0] == 'T') replace_records(text[0], text + 1, length - 1);
  if (text[0] == 'E') dbg_eval_command(text, length);
}

// Only a step command or an exception leaves this loop, so the script stands still while other
// commands are served.
char serve_commands() {
  for (;;) {
    int32_t n = dbg_recv_number(command_wait_ms);
    char* text = command_room(static_cast<uint32_t>(n) + 20);
    dbg_recv(text, n, dbg_waits.payload, n);
    // A step command is exactly five bytes, "STEP" and the mode character that dbg_stop returns.
    // With another length it falls through to serve_command, which does nothing for a leading 'S'.
    if (n == 5 && std::memcmp(text, "STEP", 4) == 0) return text[4];
    serve_command(text, static_cast<uint32_t>(n));
  }
}

}  // namespace

char dbg_stop(uint32_t module_index, uint32_t position) {
  dbg_call_record& r = dbg_call_records[dbg_call_current];
  r.module = static_cast<uint8_t>(module_index);
  r.line = static_cast<uint16_t>(position_line(position));
  r.column = static_cast<uint16_t>(position_column(position));
  // The current record gets its position and window before anything is sent, because
  // send_call_stack reads the position back from the table.
  dbg_keep_window(&r);
  try {
    send_call_stack();
    clock_pause_ms(stop_pause_ms);
    send_stop_position(r);
  } catch (const dbg_socket_failure&) {
    return ' ';  // the debugger is gone: the script goes on
  }
  // Unlike a failure while reporting the stop, one while waiting for commands ends in script error
  // 1850, not in a step mode.
  try {
    return serve_commands();
  } catch (const dbg_socket_failure&) {
    raise_eval_error(1850, "ソケット通信不正");
  }
}

}  // namespace zolk

// Raised errors, the catch-frame stack and debug output.
#include "engine/errors.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/error_block.h"
#include "engine/journal.h"
#include "engine/value_store.h"

namespace zolk {

// Turns a failure into a script error value and sends it to the frame that should receive it. A
// raise formats its line into one shared buffer, copies it into a block, journals it and throws a
// script_jump whose target comes from a search of the frame stack, with frame 0 as the fallback.
// Position, line and mode flags are read from g_errors, so they must be current before a raise.
// The last part writes debug texts to stdout or to the debugger's sink.
pending_jump_state pending_jump = {false, 0, 0};
error_state g_errors = {};

namespace {

constexpr uint32_t frame_step = 256;
catch_frame frames_static[frame_step];
catch_frame* frames = frames_static;
uint32_t frames_capacity = frame_step;
uint32_t frames_used = 0;

char error_buffer[error_buffer_size];
// True from the start of a raise until its error value is built. It also guards error_buffer,
// which a second raise would overwrite while the first still reads it.
bool raising = false;

const char* no_module_name(uint32_t) { return ""; }
module_name_fn module_lookup = no_module_name;
debugger_text_fn debugger_sink = nullptr;

// Try frames receive every code. With frames call, loop, switch_ from the bottom, a break stops at
// index 2, a continue at 1 and a return at 0, while a thrown value finds none.
bool receives(frame_type t, uint32_t jump_code) {
  switch (jump_code) {
    case jump_break:
      return t == frame_type::loop || t == frame_type::try_ || t == frame_type::switch_;
    case jump_continue:
      return t == frame_type::loop || t == frame_type::try_;
    case jump_return_void:
      return t == frame_type::call || t == frame_type::try_;
    default:
      return t == frame_type::try_;
  }
}

int32_t find_from_top(uint32_t jump_code) {
  for (int32_t i = static_cast<int32_t>(frames_used) - 1; i >= 0; i--)
    if (receives(frames[i].type, jump_code)) return i;
  return -1;
}

using block_allocator = block_handle (*)(int32_t bytes, void** out);

value_handle error_build(uint8_t code_form, const char* code, uint32_t code_length, const char* message,
                         uint32_t message_length, block_allocator allocate) {
  if (code == nullptr) code_length = 0;
  // Both lengths are cut before the size is computed, so the block and its 16-bit length fields
  // agree. A 4-byte code with a 10-byte message takes 6 + 4 + 2 + 10 + 1 = 23 bytes, the message
  // starting at offset 12.
  if (code_length > 0xFFFF) code_length = 0xFFFF;
  if (message_length > 0xFFFF) message_length = 0xFFFF;
  void* p;
  block_handle b = allocate(static_cast<int32_t>(error_block::size_for(code_length, message_length)), &p);
  auto* e = static_cast<error_block*>(p);
  e->header = header_of(0, value_kind::error);
  e->code_form = code == nullptr ? error_code_none : code_form;
  e->message_length = static_cast<uint16_t>(message_length);
  e->code_length = static_cast<uint16_t>(code_length);
  // The texts run on past the struct: write them through the block's bytes.
  char* code_text = static_cast<char*>(p) + offsetof(error_block, code);
  if (code_length) std::memcpy(code_text, code, code_length);
  code_text[code_length] = '\0';
  code_text[code_length + 1] = '\0';
  char* message_text = code_text + code_length + 2;
  if (message_length) std::memcpy(message_text, message, message_length);
  message_text[message_length] = '\0';
  return make_handle(value_kind::error, b);
}

// Builds the error value of the line in error_buffer and journals the line.
// The value takes a block of its own: the error may be that the store ran
// out.
value_handle error_from_buffer(uint32_t code, uint32_t length) {
  char code_text[16];
  int code_length = std::snprintf(code_text, sizeof code_text, "%u", code);
  value_handle error = error_build(error_code_number, code_text, static_cast<uint32_t>(code_length),
                                   error_buffer, length, block_alloc_reserved);
  journal_append(error_buffer, static_cast<int32_t>(length));
  journal_append("\n", 1);
  return error;
}

uint32_t format_line(const char* head, va_list args, const char* format) {
  int used = static_cast<int>(std::strlen(head));
  std::memcpy(error_buffer, head, static_cast<size_t>(used) + 1);
  std::vsnprintf(error_buffer + used, error_buffer_size - static_cast<size_t>(used), format, args);
  // vsnprintf returns the length the uncut text would have had, so the length is measured from
  // what the buffer really holds.
  return static_cast<uint32_t>(std::strlen(error_buffer));
}

// A failure while an error is being raised (memory exhausted while building
// the error value) must not raise again: it ends at frame 0 without a value.
[[noreturn]] void nested_failure() {
  raising = false;
  throw script_jump{0, h_undefined};
}

[[noreturn]] void deliver_eval_error(value_handle error) {
  // Cleared before any of the throws below; left set, the next error would be taken for a nested
  // one and lose its value.
  raising = false;
#if ZOLK_DEBUGGER
  // This is a different exception type, so handlers for script_jump do not catch it and the
  // script's own try frames are passed over.
  if (g_errors.debugger_eval) throw debugger_eval_jump{error};
  debug_print_text(error_message_of(error, nullptr));
#endif
  // Before the TOP call has started no frame is searched for, and the exception flag stays as it
  // is.
  if (!g_errors.top_running) throw script_jump{0, error};
  int32_t frame = find_from_top(0);
  g_errors.exception_flag = 1;
  throw script_jump{frame < 0 ? 0u : static_cast<uint32_t>(frame), error};
}

}  // namespace

uint32_t frame_push(frame_type type) {
  if (frames_used == frames_capacity) {
    auto* fresh =
        static_cast<catch_frame*>(heap_alloc((frames_capacity + frame_step) * sizeof(catch_frame)));
    std::memcpy(fresh, frames, frames_used * sizeof(catch_frame));
    // The first array is static and must not be freed. A heap array is kept for reuse, since
    // frame_restore and frames_reset change only the count.
    if (frames != frames_static) heap_free(frames);
    frames = fresh;
    frames_capacity += frame_step;
  }
  frames[frames_used].type = type;
  return frames_used++;
}

uint32_t frame_count() { return frames_used; }
void frame_restore(uint32_t saved_count) { frames_used = saved_count; }
frame_type frame_type_at(uint32_t index) { return frames[index].type; }

void frames_reset() {
  frames_used = 0;
  pending_jump = {false, 0, 0};
  g_errors.exception_flag = 0;
  g_errors.top_running = 0;
  raising = false;
}

int32_t frame_find(uint32_t jump_code) { return find_from_top(jump_code); }
int32_t frame_find_return() { return find_from_top(jump_return_void); }

// Does no search of its own: the index normally comes from frame_find, whose -1 must be handled
// before the conversion to unsigned.
void jump_to(uint32_t frame, uint32_t value) { throw script_jump{frame, value}; }

void throw_value(value_handle v) {
  // 0 is none of the three jump codes, so the search accepts only try frames. Without one the
  // value goes to frame 0, with the flag set all the same.
  int32_t frame = find_from_top(0);
  g_errors.exception_flag = 1;
  throw script_jump{frame < 0 ? 0u : static_cast<uint32_t>(frame), v};
}

void set_module_name_lookup(module_name_fn fn) { module_lookup = fn ? fn : no_module_name; }
const char* module_name(uint32_t module_index) { return module_lookup(module_index); }
void set_debugger_text_sink(debugger_text_fn fn) { debugger_sink = fn; }

void raise_eval_error(uint32_t code, const char* format, ...) {
  // Reached when building an error value raises again, for instance through raise_out_of_memory.
  // The second message is dropped and undefined goes to frame 0.
  if (raising) nested_failure();
  raising = true;
  char head[512];
  std::snprintf(head, sizeof head, "EVAL ERROR %u (%s:%u:%u) : ", code, module_name(g_errors.module_index),
                position_line(g_errors.position), position_column(g_errors.position));
  va_list args;
  va_start(args, format);
  uint32_t length = format_line(head, args, format);
  va_end(args);
  deliver_eval_error(error_from_buffer(code, length));
}

void raise_parse_error(uint32_t code, const char* format, ...) {
  if (raising) nested_failure();
  raising = true;
  char head[512];
  std::snprintf(head, sizeof head, "PARSE ERROR %u (%s:%u) : ", code, module_name(g_errors.module_index),
                g_errors.parse_line);
  va_list args;
  va_start(args, format);
  uint32_t length = format_line(head, args, format);
  va_end(args);
  value_handle error = error_from_buffer(code, length);
  raising = false;
#if ZOLK_DEBUGGER
  debug_print_text(error_message_of(error, nullptr));
#endif
  // Parse errors go straight to frame 0 without a search, so no try frame further up receives
  // them, and the exception flag is not touched.
  throw script_jump{0, error};
}

void raise_out_of_memory() { raise_eval_error(1400, "メモリ領域を取得できません"); }

value_handle error_create(uint8_t code_form, const char* code, uint32_t code_length, const char* message,
                          uint32_t message_length) {
  return error_build(code_form, code, code_length, message, message_length, block_alloc);
}

static const error_block* error_of(value_handle error) {
  // The low 24 bits of the handle name the block. The kind is not checked, so callers must pass an
  // error value.
  return block_as<error_block>(error & 0xFFFFFF);
}

const char* error_code_of(value_handle error, uint32_t* length) {
  const error_block* e = error_of(error);
  if (length) *length = e->code_length;
  // The pointer leads into the error's block and is good only while that block lives. An error
  // without a code gives an empty text of length 0.
  return e->code;
}

const char* error_message_of(value_handle error, uint32_t* length) {
  const error_block* e = error_of(error);
  if (length) *length = e->message_length;
  return e->message();
}

uint8_t error_code_form(value_handle error) { return error_of(error)->code_form; }

namespace {

#if ZOLK_DEBUGGER
constexpr size_t debug_buffer_size = 12288;
#else
constexpr size_t debug_buffer_size = 4096;
#endif

void debug_output(const char* text, size_t length) {
  // Command-line mode takes precedence over an attached sink. When neither applies, the text is
  // dropped.
  if (g_errors.command_line_mode) {
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return;
  }
#if ZOLK_DEBUGGER
  if (debugger_sink != nullptr)
    debugger_sink(text, static_cast<uint32_t>(length < debugger_text_limit ? length : debugger_text_limit));
#endif
}

}  // namespace

void debug_print(const char* format, ...) {
  char buffer[debug_buffer_size];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // n counts the whole text even when it was cut: with a 4096-byte buffer and n = 5000, the 4095
  // bytes before the NUL are passed on.
  size_t length = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
  debug_output(buffer, length);
}

void debug_print_text(const char* text) {
  size_t length = std::strlen(text);
  if (length > debug_buffer_size - 1) length = debug_buffer_size - 1;
  debug_output(text, length);
}

}  // namespace zolk

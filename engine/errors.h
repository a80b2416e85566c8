// Raised errors, the catch-frame stack and non-local jumps.
//
// The frame stack is data: each frame has a frame_type, and a jump's target
// is found by searching the stack from the top exactly by the routing rules.
// Delivery: raised errors and `throw` travel as a C++ exception
// (script_jump) that each frame owner catches, compares with its own frame
// index and rethrows when it is not the target. Break, continue and return
// can instead be delivered by the evaluator through `pending_jump` without
// throwing: a statement sets it and returns, and each frame owner checks it
// as control comes back (see the evaluator).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

enum class frame_type : uint8_t { loop = 1, call = 2, try_ = 3, switch_ = 4 };

constexpr uint32_t jump_break = 0x408F0000;
constexpr uint32_t jump_continue = 0x407F0000;
constexpr uint32_t jump_return_void = 0x406F0000;

struct catch_frame {
  frame_type type;
};

// What a C++ throw carries to a frame owner.
struct script_jump {
  uint32_t frame;  // index of the receiving frame
  uint32_t value;  // jump_code or value_handle
};

// The frame stack. frame_push returns the index of the new frame; the owner
// saves frame_count() before pushing and restores it when leaving in any way.
uint32_t frame_push(frame_type type);
uint32_t frame_count();
void frame_restore(uint32_t saved_count);
frame_type frame_type_at(uint32_t index);
void frames_reset();

// The innermost frame receiving the jump code or value (break, continue,
// return codes; any other value travels as a throw). -1 when none.
int32_t frame_find(uint32_t jump_code);
int32_t frame_find_return();  // a return with a value: frame types 2 or 3
// Throw a script_jump to a frame.
[[noreturn]] void jump_to(uint32_t frame, uint32_t value);
// `throw` of a script value: the innermost try frame, exception flag set.
[[noreturn]] void throw_value(value_handle v);

// Jump delivered without a C++ exception (break, continue, return).
struct pending_jump_state {
  bool active;
  uint32_t frame;
  uint32_t value;
};
extern pending_jump_state pending_jump;

// Process-wide flags of the error machinery.
struct error_state {
  uint8_t exception_flag;    // a throw or raised error reached a try frame
  uint8_t top_running;       // the TOP call has started
  uint8_t command_line_mode; // "-e" mode: debug_print writes to stdout
  uint8_t debugger_eval;     // the debugger is evaluating an expression
  uint8_t module_index;      // recorded by eval_value before each operation
  uint32_t position;         // recorded source_position (bit 31 cleared)
  uint32_t parse_line;       // the parser's current line
};
extern error_state g_errors;

// Module names for the message heads; the request host installs its lookup.
using module_name_fn = const char* (*)(uint32_t module_index);
void set_module_name_lookup(module_name_fn fn);
const char* module_name(uint32_t module_index);

// Debugging build: where debug texts and error lines go while a debugger is
// attached, and the debugger's evaluation jump target.
// The sink gets at most debugger_text_limit bytes of a text.
constexpr uint32_t debugger_text_limit = 12268;
using debugger_text_fn = void (*)(const char* text, uint32_t length);
void set_debugger_text_sink(debugger_text_fn fn);
struct debugger_eval_jump {
  value_handle error;
};

constexpr uint32_t error_buffer_size = 16384;

[[noreturn]] void raise_eval_error(uint32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void raise_parse_error(uint32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The common 1400 "メモリ領域を取得できません".
[[noreturn]] void raise_out_of_memory();

// Error values (error_block).
constexpr uint8_t error_code_number = 0;
constexpr uint8_t error_code_text = 1;
constexpr uint8_t error_code_none = 9;

// Builds an error value (temporary); code may be null (form 9).
value_handle error_create(uint8_t code_form, const char* code, uint32_t code_length,
                          const char* message, uint32_t message_length);
const char* error_code_of(value_handle error, uint32_t* length);
const char* error_message_of(value_handle error, uint32_t* length);
uint8_t error_code_form(value_handle error);

void debug_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text as it stands ('%' printed literally).
void debug_print_text(const char* text);

}  // namespace zolk

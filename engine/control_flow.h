// Statements and control flow: declarations, blocks, if, loops, switch, try,
// throw and the jumps break, continue and return.
//
// How a jump reaches the construct that owns its frame:
//
// * break, continue and return never throw a C++ exception. The statement
//   finds its receiving frame on the frame stack (frame_find), sets
//   pending_jump {active, frame, value} and returns `undefined`. Every
//   handler that evaluates a sequence of statements (blocks, loops, switch,
//   try, calls) looks at pending_jump.active after each statement and, when
//   it is set, returns at once (a block sets its depth and base back; it
//   pops no slots, since a returned value may live in one).
//
// * A frame owner that pushed frame F takes a pending jump with jump_take(F,
//   &value) after evaluating its body: true means the jump was for F and is
//   now cleared; the value is jump_break, jump_continue, jump_return_void, or
//   (for calls and try) the returned value handle. False with
//   pending_jump.active still set means the jump is for a frame below F: the
//   owner restores what it saved (frame count, block depth and base, and a
//   call its function base and parameter and local counts) and returns
//   `undefined` at once; the receiver pops the local slots. A call is passed
//   only by break and continue (codes, no values), so it may pop its own
//   slots then.
//
// * A call (frame type 2): after the body, jump_take(F, &v) gives the return:
//   v == jump_return_void means `undefined`, any other v is the result. The
//   call then pops its slots, leaving the result counted by the slot that
//   held it, and calls place_clear() (engine/places.h).
//
// * throw and raised errors travel as the C++ exception script_jump. Only
//   try statements (and the request host's frame 0) catch it: a try whose
//   frame is not j.frame rethrows. Loops, switch and calls let it pass
//   without catching: the receiving try restores the whole scope state
//   (frames, slots, block depth and base, function base, parameter and local
//   counts) and protects the delivered value while it pops the slots. So a
//   call must not pop its slots on a passing exception.
//
// * The request host's frame 0 (a try-type frame) receives break, continue
//   and return at the top level through pending_jump as well.
#pragma once

#include <cstdint>

#include "engine/errors.h"
#include "engine/value_cells.h"
#include "engine/variables.h"

namespace zolk {

// The scope state a construct saves when it begins and sets back when it is
// left (a try saves all of it, as a call does).
struct scope_state {
  uint32_t frames;
  uint32_t top;
  uint32_t block_depth;
  uint32_t block_base;
  uint32_t function_base;
  uint32_t param_count;
  uint32_t local_count;
};

inline scope_state scope_save() {
  return {frame_count(),           local_stack.top,           local_stack.block_depth,
          local_stack.block_base,  local_stack.function_base, local_stack.param_count,
          local_stack.local_count};
}

// Everything but the slots: frame count, block depth and base, the call
// state.
inline void scope_restore_frames(const scope_state& s) {
  frame_restore(s.frames);
  local_stack.block_depth = s.block_depth;
  local_stack.block_base = s.block_base;
  local_stack.function_base = s.function_base;
  local_stack.param_count = s.param_count;
  local_stack.local_count = s.local_count;
}

// Takes the pending jump when it is for `frame`: clears it, sets *value.
inline bool jump_take(uint32_t frame, uint32_t* value) {
  if (!pending_jump.active || pending_jump.frame != frame) return false;
  pending_jump.active = false;
  *value = pending_jump.value;
  return true;
}

// Sets the pending jump (break, continue, return).
inline void jump_set(uint32_t frame, uint32_t value) { pending_jump = {true, frame, value}; }

// Whether a pending value is a value handle rather than a jump code.
inline bool jump_carries_value(uint32_t value) { return (value >> 28) == 0; }

// Evaluates a statement, discards its result and pops every local slot from
// first_slot upwards (a pending returned value is kept alive through that).
void stmt_run_scoped(value_handle statement, uint32_t first_slot);

// The common body of let (const_flag 0) and const (1).
value_handle stmt_let_const(op_node* node, uint32_t const_flag);

namespace ops {
value_handle stmt_var(op_node* node);
value_handle stmt_let(op_node* node);
value_handle stmt_const(op_node* node);
value_handle stmt_if(op_node* node);
value_handle stmt_while(op_node* node);
value_handle stmt_do_while(op_node* node);
value_handle stmt_for(op_node* node);
value_handle stmt_for_of(op_node* node);
value_handle stmt_for_in(op_node* node);
value_handle stmt_try(op_node* node);
value_handle stmt_throw(op_node* node);
value_handle stmt_block(op_node* node);
value_handle stmt_break(op_node* node);
value_handle stmt_continue(op_node* node);
value_handle stmt_return(op_node* node);
value_handle stmt_switch(op_node* node);
}  // namespace ops

}  // namespace zolk

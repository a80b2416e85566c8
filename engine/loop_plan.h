// The side form of a loop (for, while, do): its condition, a for loop's
// single step and a one-statement body decoded into fused shapes when the
// loop is entered, their names resolved to slots once, beside the stored
// tree (never stored).
//
// Shapes:
//   condition  a OP b     a, b a variable or an integer literal; OP one of
//                         == != < <= > >=; both values integers
//   step       x++ x-- ++x --x    x an integer or a float only its slot holds
//   body       x += y     x a number only its slot holds, y a variable or a
//                         number literal, the sum kept in x's kind
//              x = (a + b) OP k   a, b integers, OP one of | & ^, k an
//                         integer literal, x an integer only its slot holds
// The result is written straight into the cell x's slot holds, so no
// intermediate cell is made. Each run of a shape leaves what the tree would:
// the position of the last operation noted, the last name read and its
// place in value_ptr.
//
// A name is resolved by var_lookup the first time a shape needs it and the
// place kept for the rest of the loop. That is exact while the local stack
// stands as it did when the loop's iterations began (same top, call and
// block depth): at the condition, at a one-statement body and at the step
// of every iteration it does, since each iteration's slots are popped and
// the slots below are never renamed or removed while the loop runs, and a
// global's slot, once found, stays the topmost of its name. Whenever the
// stack differs, a value is not of a shape's kinds, a variable is a
// constant, or a debugger client is attached (every node goes through it),
// the shape declines and the caller runs the stored tree for that part of
// that iteration; nothing has been changed by then.
#pragma once

#include <cstdint>

#include "engine/side_form.h"
#include "engine/value_cells.h"
#include "engine/variables.h"

namespace zolk {

class loop_plan {
 public:
  // Decodes the loop once its scope is open (a for loop's initialisations
  // run). step is a for loop's only step item, else h_no_value.
  loop_plan(value_handle condition, value_handle step, value_handle body);

  // Where run() stopped: the loop ended (the condition was false), or the
  // part the caller goes on with from the tree in this iteration.
  enum class stop : uint8_t { at_condition, at_body, at_step, ended };
  // Runs whole iterations while every part takes its fused shape.
  stop run();

  // One part: the condition's truth, or -1 when the caller must evaluate it
  // from the tree; whether the body (or step) ran in its fused shape
  // (false: run the tree).
  int condition();
  bool body();
  bool step();

  // A variable of the shapes: its atom and, once resolved, its slot.
  struct name_ref {
    name_atom atom = 0;
    place_type type = place_type::none;
    uint32_t index = 0;
  };
  // An operand: a variable, or an integer or number literal.
  struct term {
    value_handle literal = h_no_value;  // the literal's handle, else h_no_value
    name_ref name;
  };

 private:
  enum class body_shape : uint8_t { none, add_assign, int_fold };

  enum class part : uint8_t { condition, body, step };
  // What a part leaves behind: its operation noted, its last variable read.
  struct part_note {
    const op_node* node = nullptr;
    const name_ref* name = nullptr;
  };

  bool stack_unchanged() const;
  void note(part p) const;
  // The parts without their notes.
  int test();
  bool run_body();
  bool run_step();
  bool add_assign();
  bool int_fold();

  part_note notes_[3];

  // condition
  const op_node* condition_node_ = nullptr;
  term left_, right_;
  // step
  const op_node* step_node_ = nullptr;
  name_ref step_name_;
  int32_t step_delta_ = 0;
  // body
  body_shape body_shape_ = body_shape::none;
  const op_node* body_node_ = nullptr;  // the += node, or the + node of a fold
  name_ref target_;
  term first_, second_;
  uint8_t fold_opcode_ = 0;
  int32_t fold_literal_ = 0;
  // the stack the places were resolved on
  uint32_t top_;
  uint32_t function_base_;
  uint32_t block_depth_;
};

}  // namespace zolk

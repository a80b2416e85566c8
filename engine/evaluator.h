// The evaluator core: eval_value, the opcode table, literal and template
// evaluation, and the truth test.
//
// There is no byte code: the parser builds a tree of op_nodes and literal
// values, and eval_value evaluates any value handle:
//   kind 0        constants 0-4 as they are; other names through var_lookup
//   2,5,6,7,8,14  the value itself
//   9             the string itself; a template string is expanded anew
//   10,11,12      the literal itself when nothing in it needs evaluation,
//                 else a new value built from it
//   13            the op_node's handler from opcode_table
//   1, 3, 4, 15   errors 2015 / 2522 (no values to evaluate)
// Loops and sort compare functions of a few common shapes run from a side
// form decoded from the tree instead (engine/side_form.h).
//
// Ownership: a result is a temporary (count 0) or a value held elsewhere;
// whoever receives a result calls value_discard on it when done with it.
//
// Handlers: opcode_handler(op_node*) -> value_handle. They evaluate their own
// operands with eval_value. The handler functions live in namespace
// zolk::ops because the opcode enumerators (op_add, ...) of engine/opcodes.h
// take the plain names in namespace zolk: the handler of "+" is ops::op_add.
// The engine declares the table and calls through it; host/opcode_table.cpp
// fills it, naming the handlers of every layer. A new handler is added by
// declaring it in its own header and adding one line there.
//
// Non-local control flow: raised errors and `throw` travel as the C++
// exception script_jump (engine/errors.h). break, continue and return are
// delivered through pending_jump without throwing: the statement handler sets
// pending_jump and returns `undefined`; every handler that evaluates a
// sequence of statements (blocks, loops, switch, calls, try) checks
// pending_jump.active after each statement and returns at once when it is
// set, leaving it to the frame owner named by pending_jump.frame to take it.
// eval_value itself contains no try/catch and never looks at pending_jump.
#pragma once

#include <array>
#include <cstdint>

#include "engine/errors.h"
#include "engine/value_cells.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

using opcode_handler = value_handle (*)(op_node* node);

// Indexed by the opcode byte itself (engine/opcodes.h lists the operations);
// every other byte, and every operation without a handler, holds one that
// raises 2000 naming the opcode, so a malformed tree cannot jump through a
// null pointer.
using opcode_table_type = std::array<opcode_handler, 256>;
extern opcode_table_type opcode_table;

#ifdef ZOLK_DEBUGGER
// The table used while the debugger evaluates an expression: the operations a
// debugger evaluation may not run raise 1860 "デバッグでのEVALエラー".
extern opcode_table_type debug_opcode_table;
// Set by the debugger while a client is attached: every op_node is handed to
// it (after its position has been recorded) instead of opcode_table, so that
// it can stop at step points; it calls the table itself.
extern opcode_handler dbg_dispatch;
#endif

// Out-of-line part of eval_value: strings, literals and refused kinds.
value_handle eval_value_other(value_handle h);

// Records the module and source position of an operation about to be
// evaluated, for the messages of the errors it raises.
inline void note_operation(const op_node* node) {
  g_errors.module_index = node->step & 0x7F;
  // A long block keeps its statement count in the position word.
  if (node->count != long_node_count) g_errors.position = node->position & 0x7FFFFFFF;
}

// The value of a handle (see the table above).
inline value_handle eval_value(value_handle h) {
  switch (kind_of(h)) {
    case value_kind::op_node: {
      auto* node = cell_as<op_node>(h);
      note_operation(node);
#ifdef ZOLK_DEBUGGER
      if (dbg_dispatch != nullptr) return dbg_dispatch(node);
#endif
      return opcode_table[node->opcode](node);
    }
    case value_kind::name:
      return (h & handle_mask) <= h_nan ? h : var_lookup(h);
    case value_kind::integer:
    case value_kind::float_:
    case value_kind::date:
    case value_kind::error:
    case value_kind::regexp:
    case value_kind::function:
      return h;
    default:
      return eval_value_other(h);
  }
}

// Whether the value of an operand may be a temporary that its receiver must
// discard: a name gives a variable's value (held by its slot) or a constant,
// a number is itself (held by its node); anything else may give a new value.
inline bool may_give_temporary(value_handle operand) {
  value_kind k = kind_of(operand);
  return !(k == value_kind::name || k == value_kind::integer || k == value_kind::float_);
}

// An operand of an operator evaluated while `kept`, an operand before it,
// stays alive: names and constants run no code; operation nodes go through
// eval_keeping_node (engine/places.h).
inline value_handle eval_keeping(value_handle kept, value_handle operand) {
  if (kind_of(operand) != value_kind::op_node) return eval_value(operand);
  return eval_keeping_node(kept, operand);
}

// The truth of a value: 1 or 0 (conditions, !, &&, ||, ?:, loops).
int value_truthy(value_handle h);

// Literals built by the parser. A literal needs evaluation when an element or
// pair value is a name or constant, an op_node, a template string, a kind 4
// or 15 handle, or a nested literal that needs evaluation. eval_*_literal
// build the new value (a temporary) by evaluating the elements in order;
// pair keys are copied as they are.
int array_literal_is_dynamic(value_handle h);
int assoc_literal_is_dynamic(value_handle h);
int hash_literal_is_dynamic(value_handle h);
value_handle eval_array_literal(value_handle h);
value_handle eval_assoc_literal(value_handle h);
value_handle eval_hash_literal(value_handle h);

// A template string with its ${...} parts evaluated: a new string.
value_handle eval_template_string(value_handle string);

// Nesting limit of literals, texts and copies of values; deeper (or cyclic)
// values raise value_nesting_error.
constexpr uint32_t value_nesting_limit = 256;
constexpr uint32_t value_nesting_error = 2527;  // "データの入れ子が深すぎます"
[[noreturn]] void raise_nesting_error();

namespace ops {
// The handler of opcodes that have none (and of bytes that are no opcode).
value_handle op_unbuilt(op_node* node);
// nop, colon and comma_op: `undefined` without evaluating anything.
value_handle op_nop(op_node* node);
// &&, ||, ?: and (a, b, ...).
value_handle op_logical_and(op_node* node);
value_handle op_logical_or(op_node* node);
value_handle op_conditional(op_node* node);
value_handle op_comma(op_node* node);
// dbg_forbidden, and refused operations of a debugger evaluation: 1860.
value_handle dbg_eval_forbidden(op_node* node);
}  // namespace ops

// Operand i (from 0) of a node; the operand count is node_operand_count.
inline uint32_t node_operand(const op_node* node, uint32_t i) { return node_operands(node)[i]; }

// Evaluates operand i and tests its truth, discarding the value.
inline int eval_truthy(uint32_t operand) {
  value_handle v = eval_value(operand);
  if (v == h_true) return 1;  // what comparisons give
  if (v == h_false) return 0;
  int truth = value_truthy(v);
  value_discard(v);
  return truth;
}

}  // namespace zolk

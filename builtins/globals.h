// The global functions and constructors called without a receiver: Number,
// String, parseFloat, parseInt, Error, Exception, Integer, Float, Array, and
// `new` of the built-in class names.
//
// Each handler gets the op_node whose operands are the argument expressions
// and evaluates them itself. The URI functions live in
// builtins/uri_coding.h, eval in builtins/eval_text.h.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// new Number, Integer, Float, Date, Error, RegExp, String, Array and
// Exception: the class atom, the call's argument block {count, expressions...}
// and the `new` node (for its step byte and position).
value_handle new_builtin(name_atom class_name, const uint32_t* arg_block, const op_node* at);

namespace ops {
// 171 Number(x): a new Integer or Float; a String must be wholly a number
// (EVAL 2335 "Numberの引数不正"). No operand: Integer 0.
value_handle builtin_Number(op_node* node);
// 172 String(x): a new String of the text form. No operand: "".
value_handle builtin_String(op_node* node);
value_handle op_parseFloat(op_node* node);
value_handle op_parseInt(op_node* node);
// 184 Exception(message[, code]) and 188 Error(...): a new error value.
value_handle builtin_Exception(op_node* node);
value_handle op_Integer(op_node* node);
value_handle op_Float(op_node* node);
// 189 Array(a, b, ...): a new Array of deep copies.
value_handle op_Array(op_node* node);
}  // namespace ops

}  // namespace zolk

// The call operator: script-function calls (scope, parameters, call frame,
// result), built-in method dispatch by receiver kind and method name, the
// console methods, Number, String and Date called as functions, and `new`
// of a script function.
//
// Ownership: arguments are held (retained) from their evaluation until the
// call ends. A script function's parameters take their arguments over; a
// built-in method's arguments are released after the handler returns,
// keeping alive the one it may have returned. A call's result leaves as a
// temporary unless something outside the call holds it (a returned local
// survives as a temporary; a returned global stays held by the global).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// Script-function calls nested deeper than the limit raise call_depth_error
// "関数呼び出しが深すぎます": deep recursion ends with the error record,
// never with an exhausted stack. A plain recursive call costs about 1.2 KB
// of stack in a sanitizer build, so the limit leaves ample room on an 8 MB
// stack; a call that would start below three quarters of the stack limit
// (measured from the outermost call) raises the same error, for bodies whose
// expressions nest deeply around the recursive call.
constexpr uint32_t call_depth_limit = 1000;
constexpr uint32_t call_depth_error = 2160;

// Counts one running script-function body while alive; raises
// call_depth_error when the limit is reached. Every runner of a function
// body holds one.
class call_depth_guard {
 public:
  call_depth_guard();
  ~call_depth_guard();
  call_depth_guard(const call_depth_guard&) = delete;
  call_depth_guard& operator=(const call_depth_guard&) = delete;
};
uint32_t call_depth();

// The evaluated arguments of one call, each held once, and the callee held
// beside them. Room for a few lives inline; more go to the heap. Whatever
// is still held when the holder is left by an error is released.
class call_arguments {
 public:
  // capacity: the most arguments that will be added; callee: a value to keep
  // alive until finish (the called function), or `undefined`.
  call_arguments(uint32_t capacity, value_handle callee);
  ~call_arguments();
  call_arguments(const call_arguments&) = delete;
  call_arguments& operator=(const call_arguments&) = delete;

  void add(value_handle argument);  // retains it
  uint32_t count() const { return count_; }
  const value_handle* values() const { return values_; }
  // Hands argument i over to a parameter slot: arguments are taken in
  // order, and the holder no longer releases the ones taken.
  value_handle take(uint32_t i);
  // Releases everything still held, the callee too, keeping `result` alive
  // (a result held only by them leaves as a temporary). Returns result.
  value_handle finish(value_handle result);

 private:
  static constexpr uint32_t inline_capacity = 8;
  void release_held();
  value_handle inline_[inline_capacity];
  value_handle* values_;
  uint32_t count_;
  uint32_t taken_;
  value_handle callee_;
};

// How a script function is run.
enum class call_kind : uint8_t {
  plain,        // f(...): no `this`
  method,       // a Hash member function: a `this` slot holding this_value before the parameters
  constructor,  // new F(...): a `this` slot holding a new Hash after the locals;
                // without a returned value the result is that Hash
};

// Runs a script function (a function_cell handle, kept alive by args) in a
// new scope under a call frame. Parameter i takes argument i over when args
// has one, else gets its default expression's value (evaluated in the
// callee's scope, also when the argument is `undefined`) or `undefined`;
// args must hold no more arguments than the function has parameters. The
// result is the returned value, else `undefined` (a constructor: its `this`
// Hash); pass it on through args.finish.
value_handle call_script_function(value_handle function, call_arguments& args, call_kind kind,
                                  value_handle this_value);

namespace ops {
value_handle op_call(op_node* node);  // 160 callee(arguments)
value_handle op_new(op_node* node);   // 183 new F(arguments)
}  // namespace ops

}  // namespace zolk

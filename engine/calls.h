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

#include "engine/control_flow.h"
#include "engine/value_cells.h"
#include "engine/value_store.h"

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
  call_depth_guard() {
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (running_ == 0 || running_ >= call_depth_limit || here < stack_floor_) enter_checked(here);
    running_++;
  }
  ~call_depth_guard() { running_--; }
  call_depth_guard(const call_depth_guard&) = delete;
  call_depth_guard& operator=(const call_depth_guard&) = delete;

 private:
  friend uint32_t call_depth();
  // The outermost call sets the stack floor; past a limit, raises the error.
  static void enter_checked(uintptr_t here);
  static uint32_t running_;
  // The lowest stack address a call may start at: the outermost call's
  // frame less the budget.
  static uintptr_t stack_floor_;
};
inline uint32_t call_depth() { return call_depth_guard::running_; }

// The evaluated arguments of one call, each held once, and the callee held
// beside them. Room for a few lives inline; more go to the heap. Whatever
// is still held when the holder is left by an error is released.
class call_arguments {
 public:
  // capacity: the most arguments that will be added; callee: a value to keep
  // alive until finish (the called function), or `undefined`.
  call_arguments(uint32_t capacity, value_handle callee)
      : values_(inline_), count_(0), taken_(0), callee_(value_retain(callee)) {
    if (capacity > inline_capacity) use_heap(capacity);
  }
  ~call_arguments() {
    if (count_ > taken_ || callee_ != h_undefined) release_held();
    if (values_ != inline_) heap_free(values_);
  }
  call_arguments(const call_arguments&) = delete;
  call_arguments& operator=(const call_arguments&) = delete;

  void add(value_handle argument) { values_[count_++] = value_retain(argument); }
  uint32_t count() const { return count_; }
  const value_handle* values() const { return values_; }
  // Hands argument i over to a parameter slot: arguments are taken in
  // order, and the holder no longer releases the ones taken.
  value_handle take(uint32_t i) {
    taken_ = i + 1;
    return values_[i];
  }
  // Releases everything still held, the callee too, keeping `result` alive
  // (a result held only by them leaves as a temporary). Returns result.
  value_handle finish(value_handle result) {
    if (count_ == taken_ && callee_ == h_undefined) return result;
    return finish_held(result);
  }

 private:
  static constexpr uint32_t inline_capacity = 8;
  void use_heap(uint32_t capacity);
  void release_held();
  value_handle finish_held(value_handle result);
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

#if ZOLK_DEBUGGER
// Debugging build: the name the next script call is made under, set by its
// caller (the call operator, `new`, a Hash member call) and taken by the
// call for the debugger's call stack; h_no_value for none.
extern name_atom g_called_name;
inline void note_called_name(name_atom name) { g_called_name = name; }
#endif

// A script function that a built-in calls many times in a row (sort's
// compare function), plainly (no `this`). The depth count, the caller's
// scope state and the call frame are taken once, while the object lives;
// each run binds and pops its slots as call_script_function does, so the
// body sees a fresh call every time. The caller keeps the function alive
// and runs no script code between runs but through run.
class repeated_call {
 public:
  explicit repeated_call(value_handle function);
  ~repeated_call();
  repeated_call(const repeated_call&) = delete;
  repeated_call& operator=(const repeated_call&) = delete;

  // One call, as call_script_function with call_kind::plain gives it,
  // except that a body ending without a value (no return, or a bare
  // `return;`) gives h_no_value.
  value_handle run(call_arguments& args);

  // The order a compare function of the form `return a - b;` (a, b its two
  // parameters, in either order) gives for two numbers, without running its
  // body: what the body would leave behind (its - noted as the operation,
  // the second name read as the last name, no place) is left the same.
  // False when run() must call it: other values, another body, or an
  // attached debugger client (its step points).
  bool difference_order(value_handle a, value_handle b, int32_t* order);

 private:
  call_depth_guard depth_;
  const function_cell* fn_;
  const uint32_t* names_;  // its parameter and local names
  const op_node* difference_ = nullptr;  // the - of `return a - b;`
  scope_state saved_;
  uint32_t frame_;
};

namespace ops {
value_handle op_call(op_node* node);  // callee(arguments)
value_handle op_new(op_node* node);   // new F(arguments)
}  // namespace ops

}  // namespace zolk

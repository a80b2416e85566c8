// The call operator and `new` of a script function.
#include "engine/calls.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/arithmetic.h"
#include "engine/builtin_hooks.h"
#include "engine/control_flow.h"
#include "engine/debugger_hooks.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/side_form.h"
#include "engine/stringify.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

namespace {

uintptr_t stack_budget() {
  constexpr uint64_t cap = 64u << 20;
  rlimit limit{};
  uint64_t bytes = 8u << 20;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = limit.rlim_cur;
  if (bytes > cap) bytes = cap;
  return static_cast<uintptr_t>(bytes - bytes / 4);  // a quarter left for what runs past the check
}

}  // namespace

uint32_t call_depth_guard::running_ = 0;
// A body whose expressions nest deeply uses far more stack per call than the
// depth limit allows for; the floor catches it first.
uintptr_t call_depth_guard::stack_floor_ = 0;

void call_depth_guard::enter_checked(uintptr_t here) {
  if (running_ == 0) {
    static const uintptr_t budget = stack_budget();
    stack_floor_ = here > budget ? here - budget : 0;
  }
  if (running_ >= call_depth_limit || here < stack_floor_)
    raise_eval_error(call_depth_error, "関数呼び出しが深すぎます");
}

void call_arguments::use_heap(uint32_t capacity) {
  try {
    values_ = static_cast<value_handle*>(heap_alloc(capacity * sizeof(value_handle)));
  } catch (...) {
    value_release(callee_);
    throw;
  }
}

void call_arguments::release_held() {
  while (count_ > taken_) value_release(values_[--count_]);
  value_handle callee = callee_;
  callee_ = h_undefined;
  value_release(callee);
}

namespace {

// Whether releasing other values could free h: a temporary (count 0) is
// nobody's child, so only a counted value with a holder needs keeping.
bool has_holder(value_handle h) {
  if (is_uncounted(h)) return false;
  return is_block_kind(kind_of(h)) || (cell_ptr(h)->header >> 4) != 0;
}

}  // namespace

value_handle call_arguments::finish_held(value_handle result) {
  bool held = has_holder(result);
  if (held) value_retain(result);
  release_held();
  if (held) value_unretain(result);
  return result;
}

namespace {

// ---- Script functions -------------------------------------------------------

// The node h when it is an op_node of the opcode with one operand.
const op_node* single_operand(value_handle h, uint8_t opcode) {
  if (kind_of(h) != value_kind::op_node) return nullptr;
  const auto* node = cell_as<op_node>(h);
  return node->opcode == opcode && node->count == 1 ? node : nullptr;
}

// The names block exists only when the function has parameters or locals
// (handle 0 is a valid block).
const uint32_t* function_names(const function_cell* fn) {
  return fn->param_count + fn->local_count == 0 ? nullptr : block_as<uint32_t>(fn->names);
}

// Stores a slot above the top; the caller has reserved room for it.
inline void slot_push(uint32_t name_word, value_handle value) {
  local_stack.slots[++local_stack.top] = {name_word, value};
}

// A parameter with a default: the node name = default expression.
[[gnu::noinline]] void push_defaulted(uint32_t entry, value_handle argument) {
  auto* assignment = cell_as<op_node>(entry);
  if (argument == h_undefined) argument = value_retain(eval_value(assignment->operand2));
  slot_push(assignment->operand1 & handle_mask, argument);
}

// A parameter entry is a name, or the node name = default expression.
inline void push_parameter(uint32_t entry, value_handle argument) {
  if (kind_of(entry) != value_kind::op_node)
    slot_push(entry & handle_mask, argument);
  else
    push_defaulted(entry, argument);
}

// Opens the function's scope above the caller's slots, with room reserved
// for every slot it binds: a default expression only pushes and pops above
// them.
void open_scope(const function_cell* fn, call_kind kind) {
  local_reserve(fn->param_count + fn->local_count + 1u);
  local_stack.function_base = local_stack.top + 1;
  local_stack.block_base = local_stack.function_base;
  local_stack.block_depth++;
  local_stack.param_count = fn->param_count + (kind == call_kind::method ? 1u : 0u);
  local_stack.local_count = fn->local_count;
}

// Binds `this`, the parameters and the locals. Returns the value of `this`
// (a constructor's new Hash is made last, once the defaults have been
// evaluated).
value_handle bind_slots(const function_cell* fn, const uint32_t* names, call_arguments& args,
                        call_kind kind, value_handle this_value) {
  uint32_t params = fn->param_count;
  uint32_t locals = fn->local_count;
  if (kind == call_kind::method) slot_push(atom_this, value_retain(this_value));
  uint32_t given = args.count() < params ? args.count() : params;
  for (uint32_t i = 0; i < given; i++) push_parameter(names[i], args.take(i));
  for (uint32_t i = given; i < params; i++) push_parameter(names[i], h_undefined);
  for (uint32_t i = 0; i < locals; i++) slot_push(names[params + i] & handle_mask, h_undefined);
  if (kind == call_kind::constructor) {
    this_value = hash_create(nullptr, 0);
    slot_push(atom_this, value_retain(this_value));
  }
  return this_value;
}

// Runs the body under the call frame: the returned value, else `otherwise`.
value_handle run_body(const function_cell* fn, uint32_t frame, value_handle otherwise) {
  value_discard(eval_value(fn->body));
  uint32_t returned;
  if (jump_take(frame, &returned)) return returned != jump_return_void ? returned : otherwise;
  if (pending_jump.active) return h_undefined;  // a break or continue for the caller's frames
  return otherwise;
}

// The - node of a body `{ return a - b; }` over the function's two distinct
// parameters (plain names, in either order, no locals), else nullptr.
const op_node* parameter_difference(const function_cell* fn, const uint32_t* names) {
  if (fn->param_count != 2 || fn->local_count != 0) return nullptr;
  name_atom p = names[0] & handle_mask;
  name_atom q = names[1] & handle_mask;
  if (kind_of(names[0]) != value_kind::name || kind_of(names[1]) != value_kind::name || p == q) return nullptr;
  const op_node* block = single_operand(fn->body, op_block);
  const op_node* ret = block == nullptr ? nullptr : single_operand(block->operand1, op_return_);
  if (ret == nullptr || kind_of(ret->operand1) != value_kind::op_node) return nullptr;
  const auto* sub = cell_as<op_node>(ret->operand1);
  if (sub->opcode != op_sub || sub->count != 2) return nullptr;
  value_handle left = sub->operand1, right = sub->operand2;
  if (kind_of(left) != value_kind::name || kind_of(right) != value_kind::name) return nullptr;
  name_atom l = left & handle_mask, r = right & handle_mask;
  return (l == p && r == q) || (l == q && r == p) ? sub : nullptr;
}

// Pops the call's slots down to top. A result that one of them held
// survives them as a temporary.
void pop_slots(uint32_t top, value_handle result) {
  if (has_holder(result)) {
    value_retain(result);
    local_pop_to(top);
    value_unretain(result);
  } else {
    local_pop_to(top);
  }
  place_clear();
}

// Arguments 0..n-1 of a call's argument block {count, expressions...}, in order.
void evaluate_arguments(call_arguments& args, const uint32_t* arg_block, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) args.add(eval_value(arg_block[1 + i]));
}

// A script function evaluates only as many arguments as it has parameters.
uint32_t parameter_arguments(value_handle function, const uint32_t* arg_block) {
  uint32_t params = cell_as<function_cell>(function)->param_count;
  return arg_block[0] < params ? arg_block[0] : params;
}

// The script call: the callee, then its arguments.
value_handle script_call(value_handle callee, const uint32_t* arg_block) {
  var_clear_last_name();
  value_handle function = eval_value(callee);
  if (kind_of(function) != value_kind::function) {
    const char* name = var_last_name_text();
    value_kind kind = kind_of(function);
    value_discard(function);
    if (name == nullptr) raise_eval_error(2150, "関数不正");
    raise_eval_error(2155, "関数不正(%s), %d", name, static_cast<int>(kind));
  }
#if ZOLK_DEBUGGER
  name_atom called = kind_of(callee) == value_kind::name ? callee & handle_mask : h_no_value;
#endif
  uint32_t n = parameter_arguments(function, arg_block);
  call_arguments args(n, function);
  evaluate_arguments(args, arg_block, n);
#if ZOLK_DEBUGGER
  note_called_name(called);
#endif
  return args.finish(call_script_function(function, args, call_kind::plain, h_undefined));
}

// ---- Built-in methods ---------------------------------------------------------

constexpr uint32_t console_buffer_size = 4096;
constexpr uint32_t console_header_room = 20;  // for a debugger message header

// Frees a text that stringify_append moved to the heap, also on an error.
struct heap_text {
  char* text;
  uint32_t heap;
  ~heap_text() {
    if (heap) heap_free(text);
  }
};

// console.log and console.error: the arguments' texts, strings quoted, as
// one line of the journal (and of standard output in command-line mode).
[[gnu::noinline]] value_handle console_write(const char* prefix, const call_arguments& args) {
  char buffer[console_buffer_size];
  heap_text out{buffer, 0};
  uint32_t length = console_header_room;
  uint32_t capacity = console_buffer_size;
  for (uint32_t i = 0; i < args.count(); i++)
    out.text = stringify_append(args.values()[i], &length, out.text, &capacity, &out.heap, 1);
  const char* text = out.text + console_header_room;
  uint32_t text_length = length - console_header_room;
  if (text_length == 0) return h_undefined;
  if (g_errors.command_line_mode) {
    std::fputs(prefix, stdout);
    std::fwrite(text, 1, text_length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  journal_append(prefix, 4);
  journal_append(text, static_cast<int32_t>(text_length));
  journal_append("\n", 1);
#if ZOLK_DEBUGGER
  if (g_debugger_hooks.console_line != nullptr) {
    out.text[console_header_room - 1] = prefix[1];
    g_debugger_hooks.console_line(out.text, console_header_room - 1, text_length + 1);
  }
#endif
  return h_undefined;
}

value_handle console_call(const char* name, const call_arguments& args) {
  if (std::strcmp(name, "log") == 0) return console_write("(L) ", args);
  if (std::strcmp(name, "error") == 0) return console_write("(E) ", args);
  raise_eval_error(2140, "メソッド名不正");
}

bool is_builtin_object(value_handle target) {
  return target == atom_Math || target == atom_console || target == atom_Object ||
         target == atom_Number || target == atom_Date || target == atom_String;
}

// Math, console, Object, Number, Date and String written as the receiver.
value_handle builtin_object_call(value_handle object, const char* name,
                                 const call_arguments& args) {
  const value_handle* v = args.values();
  auto n = static_cast<int32_t>(args.count());
  switch (object) {
    case atom_console:
      return console_call(name, args);
    case atom_Math:
      return g_builtin_hooks.math_statics(name, v, n);
    case atom_Object:
      return g_builtin_hooks.object_statics(name, v, n);
    case atom_Number:
      return g_builtin_hooks.number_statics(name, v, n);
    case atom_Date:
      return g_builtin_hooks.date_statics(name, v, n);
    default:
      return g_builtin_hooks.string_statics(name, v, n);
  }
}

// toString of a constant, name, integer, error value or float: its text.
[[gnu::noinline]] value_handle scalar_to_string(value_handle receiver, const char* name) {
  if (std::strcmp(name, "toString") != 0) {
    value_discard(receiver);
    raise_eval_error(2145, "メソッド名不正");
  }
  char buffer[float_text_size];
  uint32_t capacity = sizeof buffer;
  uint32_t length = 0;
  heap_text out{buffer, 0};
  out.text = stringify_value(receiver, &length, out.text, &capacity, &out.heap);
  return string_create(out.text, length);
}

// The receiver's family by its kind (the built-in hooks' table). The
// receiver is not released here: a handler may return it (the caller drops a
// temporary receiver otherwise).
value_handle receiver_call(value_handle receiver, name_atom atom, const call_arguments& args) {
  const char* name = atom_text(atom);
  receiver_method_call methods = g_builtin_hooks.methods[static_cast<uint8_t>(kind_of(receiver))];
  if (methods != nullptr)
    return methods(receiver, atom, name, args.values(), static_cast<int32_t>(args.count()));
  switch (kind_of(receiver)) {
    case value_kind::name:
    case value_kind::integer:
    case value_kind::error:
    case value_kind::float_:
      return scalar_to_string(receiver, name);
    default:
      place_clear();
      return h_undefined;
  }
}

// receiver.name(arguments): the arguments first, then the receiver.
value_handle method_call(const op_node* member, const uint32_t* arg_block) {
  uint32_t n = arg_block[0];
  call_arguments args(n, h_undefined);
  evaluate_arguments(args, arg_block, n);
  value_handle target = node_operand(member, 0);
  name_atom atom = node_operand(member, 1) & handle_mask;
  if (kind_of(target) == value_kind::name && is_builtin_object(target))
    return args.finish(builtin_object_call(target, atom_text(atom), args));
  value_handle receiver = eval_value(target);
  value_handle result = receiver_call(receiver, atom, args);
  // A temporary receiver (s.trim().toUpperCase()) that is not the result
  // has no holder left; a result the receiver holds is kept across it.
  if (result != receiver) {
    value_retain(result);
    value_discard(receiver);
    value_unretain(result);
  }
  return args.finish(result);
}

// ---- Number, String and Date called as functions ------------------------------

// Releases a temporary operation node, also on an error.
struct node_hold {
  value_handle node;
  ~node_hold() { value_release(node); }
};

// Number(x, ...) and String(x, ...): the conversion's handler on a node whose
// one operand is the first argument expression; later ones are not evaluated.
value_handle conversion_call(const op_node* call, uint8_t opcode, uint32_t first_argument) {
  op_node node{
      header_of(0, value_kind::op_node), call->step, 1, opcode, first_argument, 0, call->position};
  return opcode_table[opcode](&node);
}

value_handle builtin_name_call(const op_node* call, value_handle callee,
                               const uint32_t* arg_block) {
  uint32_t n = arg_block[0];
  switch (callee) {
    case atom_Number:
      return n == 0 ? integer_create(0) : conversion_call(call, op_Number, arg_block[1]);
    case atom_String:
      return n == 0 ? string_create("", 0) : conversion_call(call, op_String, arg_block[1]);
    default: {
      node_hold hold{value_retain(
          node_create(op_Date, static_cast<int32_t>(n), arg_block + 1, call->position))};
      return opcode_table[op_Date](cell_as<op_node>(hold.node));
    }
  }
}

#if ZOLK_DEBUGGER
// The body of a function with a trace point: its call is reported once the
// parameters are bound, and its returned value when a return gave one.
value_handle run_traced_body(const function_cell* fn, const char* trace, uint32_t frame,
                             call_kind kind, value_handle otherwise) {
  uint32_t first = local_stack.function_base + (kind == call_kind::method ? 1u : 0u);
  g_debugger_hooks.traced_call(trace, &local_stack.slots[first], fn->param_count);
  value_handle result = run_body(fn, frame, h_no_value);
  if (result == h_no_value || pending_jump.active) return result == h_no_value ? otherwise : result;
  g_debugger_hooks.traced_return(trace, result);
  return result;
}

// The trace text of a call, when a client has traced the function.
const char* call_trace(const function_cell* fn) {
  return g_debugger_hooks.trace_point != nullptr ? g_debugger_hooks.trace_point(fn) : nullptr;
}
#endif

}  // namespace

#if ZOLK_DEBUGGER
debugger_hooks g_debugger_hooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
name_atom g_called_name = h_no_value;
#endif

value_handle call_script_function(value_handle function, call_arguments& args, call_kind kind,
                                  value_handle this_value) {
  call_depth_guard depth;
  const auto* fn = cell_as<function_cell>(function);
#if ZOLK_DEBUGGER
  debugger_call_scope debugger_scope(function);
#endif
  scope_state saved = scope_save();
  open_scope(fn, kind);
  this_value = bind_slots(fn, function_names(fn), args, kind, this_value);
  uint32_t frame = frame_push(frame_type::call);
  value_handle otherwise = kind == call_kind::constructor ? this_value : h_undefined;
#if ZOLK_DEBUGGER
  const char* trace = call_trace(fn);
  value_handle result = trace == nullptr ? run_body(fn, frame, otherwise)
                                         : run_traced_body(fn, trace, frame, kind, otherwise);
#else
  value_handle result = run_body(fn, frame, otherwise);
#endif
  pop_slots(saved.top, result);
  scope_restore_frames(saved);
  return result;
}

repeated_call::repeated_call(value_handle function)
    : fn_(cell_as<function_cell>(function)), names_(function_names(fn_)), saved_(scope_save()) {
  open_scope(fn_, call_kind::plain);
  frame_ = frame_push(frame_type::call);
  if (side_form_enabled) difference_ = parameter_difference(fn_, names_);
}

bool repeated_call::difference_order(value_handle a, value_handle b, int32_t* order) {
#if ZOLK_DEBUGGER
  if (dbg_dispatch != nullptr) return false;
#endif
  if (difference_ == nullptr || !is_number_kind(kind_of(a)) || !is_number_kind(kind_of(b))) return false;
  if ((difference_->operand1 & handle_mask) != (names_[0] & handle_mask)) std::swap(a, b);
  double d = number_value(a) - number_value(b);
  if (kind_of(a) == value_kind::float_ || kind_of(b) == value_kind::float_)
    *order = d > 0 ? 1 : d == 0 ? 0 : -1;
  else
    *order = double_to_int32(d);
  note_operation(difference_);
  var_last_atom = difference_->operand2 & handle_mask;
  place_clear();
  return true;
}

// Also on an error: the slots are then left to the receiving try, as a
// call leaves them.
repeated_call::~repeated_call() { scope_restore_frames(saved_); }

value_handle repeated_call::run(call_arguments& args) {
  bind_slots(fn_, names_, args, call_kind::plain, h_undefined);
  value_handle result = run_body(fn_, frame_, h_no_value);
  pop_slots(saved_.top, result);
  return result;
}

namespace ops {

value_handle op_call(op_node* node) {
  value_handle callee = node_operand(node, 0);
  const uint32_t* arg_block = block_as<uint32_t>(node_operand(node, 1));
  if (kind_of(callee) == value_kind::op_node &&
      cell_as<op_node>(callee)->opcode == zolk::op_property)
    return method_call(cell_as<op_node>(callee), arg_block);
  if (callee == atom_Number || callee == atom_String || callee == atom_Date)
    return builtin_name_call(node, callee, arg_block);
  return script_call(callee, arg_block);
}

// new of the built-in class names runs their constructors; every other
// name, Hash included, must hold a script function, which runs as a
// constructor.
value_handle op_new(op_node* node) {
  value_handle class_name = node_operand(node, 0);
  if (kind_of(class_name) != value_kind::name) raise_eval_error(2365, "newステートメント不正");
  if ((class_name >= atom_Number && class_name <= atom_Array) || class_name == atom_Exception)
    return g_builtin_hooks.new_builtin(class_name, block_as<uint32_t>(node_operand(node, 1)), node);
  value_handle function = eval_value(class_name);
  if (kind_of(function) != value_kind::function) {
    value_discard(function);
    raise_eval_error(2370, "newステートメント不正");
  }
  const uint32_t* arg_block = block_as<uint32_t>(node_operand(node, 1));
  uint32_t n = parameter_arguments(function, arg_block);
  call_arguments args(n, function);
  evaluate_arguments(args, arg_block, n);
#if ZOLK_DEBUGGER
  note_called_name(class_name & handle_mask);
#endif
  value_handle result = call_script_function(function, args, call_kind::constructor, h_undefined);
  if (kind_of(result) == value_kind::hash) cell_as<hash_cell>(result)->class_atom = class_name;
  return args.finish(result);
}

}  // namespace ops

}  // namespace zolk

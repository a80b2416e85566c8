// The call operator and `new` of a script function.
#include "engine/calls.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins/globals.h"
#include "builtins/hash_methods.h"
#include "builtins/method_tables.h"
#include "engine/control_flow.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

namespace {

uint32_t running_calls = 0;
// The lowest stack address a call may start at: the outermost call's frame
// less the budget. A body whose expressions nest deeply uses far more stack
// per call than the depth limit allows for; this check catches it first.
uintptr_t stack_floor = 0;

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

call_depth_guard::call_depth_guard() {
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (running_calls == 0) {
    static const uintptr_t budget = stack_budget();
    stack_floor = here > budget ? here - budget : 0;
  }
  if (running_calls >= call_depth_limit || here < stack_floor)
    raise_eval_error(call_depth_error, "関数呼び出しが深すぎます");
  running_calls++;
}

call_depth_guard::~call_depth_guard() { running_calls--; }

uint32_t call_depth() { return running_calls; }

call_arguments::call_arguments(uint32_t capacity, value_handle callee)
    : values_(inline_), count_(0), taken_(0), callee_(value_retain(callee)) {
  if (capacity > inline_capacity) {
    try {
      values_ = static_cast<value_handle*>(heap_alloc(capacity * sizeof(value_handle)));
    } catch (...) {
      value_release(callee_);
      throw;
    }
  }
}

call_arguments::~call_arguments() {
  release_held();
  if (values_ != inline_) heap_free(values_);
}

void call_arguments::add(value_handle argument) { values_[count_++] = value_retain(argument); }

value_handle call_arguments::take(uint32_t i) {
  taken_ = i + 1;
  return values_[i];
}

void call_arguments::release_held() {
  while (count_ > taken_) value_release(values_[--count_]);
  value_handle callee = callee_;
  callee_ = h_undefined;
  value_release(callee);
}

value_handle call_arguments::finish(value_handle result) {
  value_retain(result);
  release_held();
  value_unretain(result);
  return result;
}

namespace {

// ---- Script functions -------------------------------------------------------

// The names block exists only when the function has parameters or locals
// (handle 0 is a valid block).
const uint32_t* function_names(const function_cell* fn) {
  return fn->param_count + fn->local_count == 0 ? nullptr : block_as<uint32_t>(fn->names);
}

// A parameter entry is a name, or the node name = default expression.
void push_parameter(uint32_t entry, value_handle argument) {
  if (kind_of(entry) != value_kind::op_node) {
    local_push(entry & var_atom_mask, argument);
    return;
  }
  auto* assignment = cell_as<op_node>(entry);
  if (argument == h_undefined) argument = value_retain(eval_value(assignment->operand2));
  local_push(assignment->operand1 & var_atom_mask, argument);
}

// Binds `this`, the parameters and the locals above the caller's slots.
// Returns the value of `this` (a constructor's new Hash is made last, once
// the defaults have been evaluated).
value_handle enter_scope(const function_cell* fn, call_arguments& args, call_kind kind,
                         value_handle this_value) {
  uint32_t params = fn->param_count;
  uint32_t locals = fn->local_count;
  const uint32_t* names = function_names(fn);
  local_reserve(params + locals + 1);
  local_stack.function_base = local_stack.top + 1;
  local_stack.block_base = local_stack.function_base;
  local_stack.block_depth++;
  local_stack.param_count = params + (kind == call_kind::method ? 1 : 0);
  local_stack.local_count = locals;
  if (kind == call_kind::method) local_push(atom_this, value_retain(this_value));
  for (uint32_t i = 0; i < params; i++)
    push_parameter(names[i], i < args.count() ? args.take(i) : h_undefined);
  for (uint32_t i = 0; i < locals; i++) local_push(names[params + i] & var_atom_mask, h_undefined);
  if (kind == call_kind::constructor) {
    this_value = hash_create(nullptr, 0);
    local_push(atom_this, value_retain(this_value));
  }
  return this_value;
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
  uint32_t n = parameter_arguments(function, arg_block);
  call_arguments args(n, function);
  evaluate_arguments(args, arg_block, n);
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
      return math_method_find(name, n)(v, n);
    case atom_Object:
      return object_static_find(name, n)(v, n);
    case atom_Number: {
      number_method method = number_static_find(name, n);
      value_handle first = n > 0 ? v[0] : h_undefined;
      return method(first, kind_of(first), v, n);
    }
    case atom_Date:
      return date_static_find(name, n)(v, n);
    default:
      return string_static_find(name, n)(v, n);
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

// The receiver's family by its kind. The receiver is not released here: a
// handler may return it (the caller drops a temporary receiver otherwise).
value_handle receiver_call(value_handle receiver, name_atom atom, const call_arguments& args) {
  const char* name = atom_text(atom);
  const value_handle* v = args.values();
  auto n = static_cast<int32_t>(args.count());
  switch (kind_of(receiver)) {
    case value_kind::date:
      return date_method_find(name, n)(cell_as<date_cell>(receiver), v, n);
    case value_kind::regexp:
      return regexp_method_find(name, n)(block_as<regexp_block>(receiver & 0xFFFFFF), v, n);
    case value_kind::string:
      return string_method_find(name, n)(cell_as<string_cell>(receiver), v, n);
    case value_kind::array:
      return array_method_find(name, n)(cell_as<array_cell>(receiver), v, n);
    case value_kind::assoc:
      return assoc_method_find(name, n)(cell_as<assoc_cell>(receiver), v, n);
    case value_kind::hash:
      return hash_method_call(receiver, atom, name, v, n);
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
  name_atom atom = node_operand(member, 1) & var_atom_mask;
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

}  // namespace

value_handle call_script_function(value_handle function, call_arguments& args, call_kind kind,
                                  value_handle this_value) {
  call_depth_guard depth;
  const auto* fn = cell_as<function_cell>(function);
  scope_state saved = scope_save();
  this_value = enter_scope(fn, args, kind, this_value);
  uint32_t frame = frame_push(frame_type::call);
  value_discard(eval_value(fn->body));
  value_handle result = kind == call_kind::constructor ? this_value : h_undefined;
  uint32_t returned;
  if (jump_take(frame, &returned)) {
    if (returned != jump_return_void) result = returned;
  } else if (pending_jump.active) {
    result = h_undefined;  // a break or continue for the caller's frames
  }
  value_retain(result);
  local_pop_to(saved.top);
  scope_restore_frames(saved);
  place_clear();
  value_unretain(result);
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
    return new_builtin(class_name, block_as<uint32_t>(node_operand(node, 1)), node);
  value_handle function = eval_value(class_name);
  if (kind_of(function) != value_kind::function) {
    value_discard(function);
    raise_eval_error(2370, "newステートメント不正");
  }
  const uint32_t* arg_block = block_as<uint32_t>(node_operand(node, 1));
  uint32_t n = parameter_arguments(function, arg_block);
  call_arguments args(n, function);
  evaluate_arguments(args, arg_block, n);
  value_handle result = call_script_function(function, args, call_kind::constructor, h_undefined);
  if (kind_of(result) == value_kind::hash) cell_as<hash_cell>(result)->class_atom = class_name;
  return args.finish(result);
}

}  // namespace ops

}  // namespace zolk

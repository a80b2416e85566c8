// eval: parsing a run-time text and evaluating its statements.
#include "builtins/eval_text.h"

#include <cstring>

#include "engine/api.h"

namespace zolk {

namespace {

constexpr uint32_t eval_buffer_size = 260;
constexpr int32_t statement_room = 64;

// The statements of an eval text, released however the evaluation ends.
struct eval_statements {
  uint32_t storage[statement_room];
  statement_list list;
  eval_statements() { statement_list_init(&list, storage, statement_room); }
  eval_statements(const eval_statements&) = delete;
  eval_statements& operator=(const eval_statements&) = delete;
  ~eval_statements() { statement_list_release(&list); }
};

// Evaluates the statements in order; before each one the previous value is
// freed if it is a temporary. Stops at a pending break, continue or return.
value_handle run_statements(const statement_list& list, value_handle previous) {
  for (int32_t i = 0; i < list.count; i++) {
    value_discard(previous);
    previous = eval_value(list.items[i]);
    if (pending_jump.active) break;
  }
  return previous;
}

// Releases the statements keeping alive the values that leave them (a
// result, or a value thrown or returned, may be a literal they hold): each is
// protected by one reference that is dropped again without freeing.
void release_keeping(statement_list& list, value_handle leaving, value_handle returned) {
  value_retain(leaving);
  value_retain(returned);
  statement_list_release(&list);
  value_unretain(returned);
  value_unretain(leaving);
}

// The value a pending return carries, else `undefined`.
value_handle pending_return_value() {
  bool carries = pending_jump.active && jump_carries_value(pending_jump.value);
  return carries ? pending_jump.value : h_undefined;
}

}  // namespace

namespace ops {

value_handle op_eval(op_node* node) {
  call_depth_guard depth;
  value_handle argument = eval_value(node_operand(node, 0));
  if (kind_of(argument) != value_kind::string) {
    value_discard(argument);
    raise_eval_error(2350, "引数不正(非文字列)");
  }
  uint32_t length;
  const char* text = string_text(argument, &length);
  if (length > eval_text_limit) {
    value_discard(argument);
    raise_eval_error(2357, "評価する文字列が長すぎます。(255バイト以下)");
  }
  char copy[eval_buffer_size];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  eval_statements statements;
  try {
    parse_run_time_text(copy, &statements.list);
  } catch (...) {
    value_discard(argument);
    throw;
  }
  value_handle result;
  try {
    result = run_statements(statements.list, argument);
  } catch (const script_jump& jump) {
    release_keeping(statements.list, jump.value, h_undefined);
    throw;
  }
  release_keeping(statements.list, result, pending_return_value());
  return result;
}

}  // namespace ops

}  // namespace zolk

// The stepping state, the debugger's call stack and the stop decision.
#include "debugger/stepping.h"

#include "debugger/breakpoints.h"
#include "debugger/connection.h"
#include "debugger/evaluation.h"
#include "debugger/messages.h"
#include "engine/debugger_hooks.h"
#include "engine/evaluator.h"
#include "engine/value_store.h"

namespace zolk {

// Decides before a node runs whether to stop for the client, and keeps a stack of call records so
// that expressions can run in a chosen call's window. dbg_stepping_attach installs stop_dispatch
// and the two call hooks. Step points go to consider_stop, and the mode that dbg_stop returns sets
// dbg_stepping, which later nodes and the call hooks read. call_entered and call_left work as a
// pair: the word returned by the first tells the second which record to drop and whether to resume
// stepping.
dbg_stepping_state dbg_stepping = {0, 0, 0, 0, h_undefined};
dbg_call_record* dbg_call_records = nullptr;
uint32_t dbg_call_current = 0;

namespace {

uint32_t call_record_capacity = 0;

bool at_break_line(uint32_t module, uint32_t line) {
  const dbg_break_lines& b = dbg_records[module].break_lines;
  for (uint32_t i = 0; i < b.count; i++)
    if (b.lines[i] == line) return true;
  return false;
}

// The step mode the client chose at a stop.
void apply_step_mode(char mode) {
  switch (mode) {
    case '0':
      // The client gets its end message before the error unwinds the script.
      dbg_end_request();
      raise_eval_error(1855, "デバッグ終了");
    case '1':
      dbg_stepping = {0, 0, 0, 1, h_undefined};
      break;
    case '2':
      dbg_stepping.step_into = 1;
      dbg_stepping.run_to_return = 0;
      break;
    case '3':
      // Stepping itself stays on; with step_into off, call_entered pauses it for each call, so the
      // next stop comes after the call.
      dbg_stepping.step_into = 0;
      dbg_stepping.run_to_return = 0;
      break;
    case '4':
      dbg_stepping.target = dbg_call_records[dbg_call_current].function;
      dbg_stepping.stepping = 0;
      dbg_stepping.step_into = 0;
      dbg_stepping.run_to_return = 1;
      break;
    default:
      break;
  }
}

void consider_stop(const op_node* node) {
  // The low seven bits are the module index; the high bit marks a node that is no step point. 0x05
  // is a step point of module 5, while stop_dispatch passes 0x85 by.
  uint32_t module = node->step & 0x7F;
  uint32_t position = node->count == long_node_count ? g_errors.position : node->position & 0x7FFFFFFF;
  if (!dbg_stepping.stepping) {
    // The condition is evaluated only when no line breakpoint matches, and neither is looked at
    // while stepping is already on.
    if (!at_break_line(module, position_line(position)) && !dbg_check_condition(module, position)) return;
    dbg_stepping.stepping = 1;
    dbg_stepping.continued = 0;
  }
  apply_step_mode(dbg_stop(module, position));
}

// Every op_node while a client is attached: a debugger evaluation runs on
// the refusing table; elsewhere a step point may stop first.
value_handle stop_dispatch(op_node* node) {
  if (g_errors.debugger_eval) return debug_opcode_table[node->opcode](node);
  if ((node->step & 0x80) == 0 && dbg_connected()) consider_stop(node);
  return opcode_table[node->opcode](node);
}

// The word handed back at the call's end: bit 0 stepping was paused for
// the call, bits 1- the record index of the call.
uint32_t call_entered(value_handle function, name_atom name) {
  dbg_call_record& caller = dbg_call_records[dbg_call_current];
  // The caller's record has to be complete before the array may grow below: heap_free then leaves
  // the caller reference dangling.
  dbg_keep_window(&caller);
  caller.module = g_errors.module_index;
  caller.line = static_cast<uint16_t>(position_line(g_errors.position));
  caller.column = static_cast<uint16_t>(position_column(g_errors.position));
  // The new index must stay below the capacity; records 0 up to the current one are copied to the
  // larger array.
  if (dbg_call_current + 1 >= call_record_capacity) {
    uint32_t fresh_capacity = call_record_capacity + dbg_call_record_step;
    auto* fresh = static_cast<dbg_call_record*>(heap_alloc(fresh_capacity * sizeof(dbg_call_record)));
    for (uint32_t i = 0; i <= dbg_call_current; i++) fresh[i] = dbg_call_records[i];
    heap_free(dbg_call_records);
    dbg_call_records = fresh;
    call_record_capacity = fresh_capacity;
  }
  const auto* fn = cell_as<function_cell>(function);
  uint32_t index = ++dbg_call_current;
  dbg_call_records[index] = {fn->module, fn->first_line, 0, name, function, 0, 0, -1};
  uint32_t paused = dbg_stepping.stepping && !dbg_stepping.step_into ? 1u : 0u;
  if (paused) dbg_stepping.stepping = 0;
  // Record 3 entered with stepping paused gives 7, and call_left goes back to record 2. The index
  // is at least 1, so the word is never 0.
  return index << 1 | paused;
}

void call_left(value_handle function, uint32_t entered) {
  if (entered == 0) return;  // a call begun before the hooks were installed
  // Set from the word instead of counted down, so deeper records whose calls never reached
  // call_left are dropped too.
  dbg_call_current = (entered >> 1) - 1;
  // Stepping paused for this call resumes, unless the client chose to continue in the meantime.
  if ((entered & 1) && !dbg_stepping.continued) dbg_stepping.stepping = 1;
  if (dbg_stepping.run_to_return && function == dbg_stepping.target) {
    dbg_stepping.stepping = 1;
    dbg_stepping.run_to_return = 0;
    dbg_stepping.target = h_undefined;
  }
}

}  // namespace

void dbg_keep_window(dbg_call_record* r) {
  r->top = local_stack.top;
  r->function_base = local_stack.function_base;
  r->last = variable_table.last;
}

void dbg_stepping_attach() {
  dbg_stepping = {0, 0, 0, 0, h_undefined};
  // The array is allocated once and reused by later attaches; only record 0 is set up again.
  if (call_record_capacity == 0) {
    dbg_call_records = static_cast<dbg_call_record*>(heap_alloc(dbg_call_record_step * sizeof(dbg_call_record)));
    call_record_capacity = dbg_call_record_step;
  }
  dbg_call_current = 0;
  dbg_call_records[0] = {0, 0, 0, h_no_value, h_undefined, 0, 0, -1};
  g_debugger_hooks.call_entered = call_entered;
  g_debugger_hooks.call_left = call_left;
  dbg_dispatch = stop_dispatch;
}

}  // namespace zolk

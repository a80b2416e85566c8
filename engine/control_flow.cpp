// Statements and control flow: declarations, blocks, if, loops, switch, try,
// throw and the jumps (see engine/control_flow.h for how jumps travel).
#include "engine/control_flow.h"

#include "engine/comparison.h"
#include "engine/evaluator.h"
#include "engine/loop_plan.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/tree_shapes.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

constexpr uint32_t decl_const = 1;
constexpr uint32_t decl_var = 2;

// Evaluates a statement and discards its value. x++ and x-- of their own
// need not keep the old value for it.
void run_statement(value_handle statement) {
  if (kind_of(statement) == value_kind::op_node) {
    auto* node = cell_as<op_node>(statement);
    bool post_step = node->opcode == op_post_increment || node->opcode == op_post_decrement;
#ifdef ZOLK_DEBUGGER
    post_step = post_step && dbg_dispatch == nullptr;  // every node goes through the debugger
#endif
    if (post_step) {
      note_operation(node);
      value_discard(post_step_unused(node));
      return;
    }
  }
  value_discard(eval_value(statement));
}

// Pops the local slots above new_top; a pending returned value that one of
// them held stays alive (as a temporary when nothing else holds it).
void pop_keeping_pending(uint32_t new_top) {
  if (!pending_jump.active) {
    local_pop_to(new_top);
    return;
  }
  value_hold kept(pending_jump.value);
  local_pop_to(new_top);
  kept.give_back();
}

// Replaces a slot's value with a held value, releasing the old one.
void slot_assign(var_slot& slot, value_handle held) {
  value_handle old = slot.value;
  slot.value = held;
  value_release(old);
}

// The truth of a loop's condition; a comparison of integer variables and
// numbers is decided without its handler.
int loop_condition(value_handle condition) {
  if (kind_of(condition) == value_kind::op_node) {
    auto* node = cell_as<op_node>(condition);
    bool direct = true;
#ifdef ZOLK_DEBUGGER
    direct = dbg_dispatch == nullptr;  // every node goes through the debugger
#endif
    if (direct) {
      note_operation(node);
      int truth = integer_comparison(node);
      if (truth >= 0) return truth;
    }
  }
  return eval_truthy(condition);
}

// A loop's condition and body in their fused shapes, or from the tree.
int planned_condition(loop_plan& plan, value_handle condition) {
  int truth = plan.condition();
  return truth >= 0 ? truth : loop_condition(condition);
}

void planned_body(loop_plan& plan, value_handle body) {
  if (!plan.body()) run_statement(body);
}

// ---- declarations ----

// var outside calls binds a global, inside a call the topmost slot of the
// name in the call's scope (the slot reads find), or a new one.
void var_bind(name_atom atom, value_handle held) {
  if (local_stack.function_base == 0) {
    int32_t g = global_find(atom);
    if (g < 0)
      global_append(atom, held);
    else
      slot_assign(variable_table.slots[g], held);
    return;
  }
  uint32_t i = local_find(atom, local_stack.function_base);
  if (i != 0)
    slot_assign(local_stack.slots[i], held);
  else
    local_push(atom, held);
}

// The assignment node of a declaration item, or nullptr.
op_node* assignment_item(value_handle item) {
  if (kind_of(item) != value_kind::op_node) return nullptr;
  auto* node = cell_as<op_node>(item);
  if (node->opcode != op_assign || node_operand_count(node) != 2) return nullptr;
  return node;
}

// ---- loops ----

// The frame and scope of a loop. goes_on() after the body decides whether
// the loop runs on; leave() ends it, however it ends.
class loop_scope {
 public:
  // own_block 1: the loop is a block of its own (for, for-of, for-in), so a
  // let of its head gets a slot of the loop's, never an outer one.
  explicit loop_scope(uint32_t own_block) : saved_(scope_save()) {
    frame_ = frame_push(frame_type::loop);
    if (own_block) {
      local_stack.block_depth++;
      local_stack.block_base = local_stack.top + 1;
    }
    depth_ = local_stack.block_depth;
    base_ = local_stack.block_base;
    iteration_top_ = local_stack.top;
  }
  loop_scope(const loop_scope&) = delete;
  loop_scope& operator=(const loop_scope&) = delete;

  // Slots pushed from here on belong to one iteration.
  void mark_iteration_start() { iteration_top_ = local_stack.top; }

  // False when the loop ends: a break for it, or a jump for a frame below it
  // (which that frame's owner completes). A continue sets back the depth and
  // base the body's blocks left; every iteration's slots are popped.
  bool goes_on() {
    if (pending_jump.active) {
      uint32_t code;
      if (!jump_take(frame_, &code)) {
        passing_ = true;
        return false;
      }
      if (code == jump_break) return false;
      local_stack.block_depth = depth_;
      local_stack.block_base = base_;
    }
    if (local_stack.top > iteration_top_) local_pop_to(iteration_top_);
    return true;
  }

  value_handle leave() {
    if (!passing_) local_pop_to(saved_.top);
    local_stack.block_depth = saved_.block_depth;
    local_stack.block_base = saved_.block_base;
    frame_restore(saved_.frames);
    return h_undefined;
  }

 private:
  scope_state saved_;
  uint32_t frame_;
  uint32_t depth_;
  uint32_t base_;
  uint32_t iteration_top_;
  bool passing_ = false;
};

// The slot a for-of or for-in loop assigns: a local slot index or a global
// slot index.
struct loop_variable {
  bool global;
  uint32_t index;

  void assign(value_handle item) {
    value_retain(item);
    slot_assign(global ? variable_table.slots[index] : local_stack.slots[index], item);
  }
};

// A var loop variable: the existing global outside calls, the called
// function's own local (after its parameters) inside one.
bool find_var_variable(name_atom atom, loop_variable* out) {
  if (local_stack.function_base == 0) {
    int32_t g = global_find(atom);
    if (g < 0) return false;
    *out = {true, static_cast<uint32_t>(g)};
    return true;
  }
  uint32_t first = local_stack.function_base + local_stack.param_count;
  uint32_t end = first + local_stack.local_count;
  for (uint32_t i = first; i < end && i <= local_stack.top; i++)
    if (slot_atom(local_stack.slots[i]) == atom) {
      *out = {false, i};
      return true;
    }
  return false;
}

// Item i of a for-of or for-in loop from the collection's current storage;
// false when the collection no longer has it.
using item_reader = bool (*)(value_handle collection, uint32_t i, value_handle* item);

uint32_t collection_count(value_handle c) {
  switch (kind_of(c)) {
    case value_kind::array:
      return cell_as<array_cell>(c)->count;
    case value_kind::assoc:
      return cell_as<assoc_cell>(c)->count;
    case value_kind::hash:
      return cell_as<hash_cell>(c)->count;
    case value_kind::string:
      return cell_as<string_cell>(c)->length;
    default:
      return 0;
  }
}

value_handle key_value(uint32_t key) {
  if (kind_of(key) == value_kind::integer_key) return integer_create(static_cast<int32_t>(key & 0xFFFFFF));
  name_atom atom = key & handle_mask;
  return string_create(atom_text(atom), atom_text_length(atom));
}

bool of_item(value_handle c, uint32_t i, value_handle* item) {
  if (i >= collection_count(c)) return false;
  switch (kind_of(c)) {
    case value_kind::array:
      *item = block_as<uint32_t>(cell_as<array_cell>(c)->elements)[i];
      return true;
    case value_kind::assoc:
      *item = pairs_of(c).pairs[i].value;
      return true;
    default: {
      uint32_t length;
      const char* text = string_text(c, &length);
      *item = string_create(text + i, 1);
      return true;
    }
  }
}

bool in_item(value_handle c, uint32_t i, value_handle* item) {
  if (i >= collection_count(c)) return false;
  switch (kind_of(c)) {
    case value_kind::array:
      *item = integer_create(static_cast<int32_t>(i));
      return true;
    default:
      *item = key_value(pairs_of(c).pairs[i].key);
      return true;
  }
}

struct for_each_rules {
  item_reader read;
  bool (*takes)(value_kind);
  uint32_t var_code;
  const char* var_message;
  uint32_t kind_code;
  const char* kind_message;
};

bool of_takes(value_kind k) {
  return k == value_kind::array || k == value_kind::assoc || k == value_kind::string;
}
bool in_takes(value_kind k) {
  return k == value_kind::array || k == value_kind::assoc || k == value_kind::hash;
}

constexpr for_each_rules of_rules = {of_item, of_takes, 2050, "ステートメント不正(for ... of)", 2055,
                                     "ステートメント不正(for .. of)"};
constexpr for_each_rules in_rules = {in_item, in_takes, 2056, "ステートメント不正(for ... in)", 2057,
                                     "ステートメント不正(for .. in)"};

value_handle for_each(op_node* node, const for_each_rules& rules) {
  name_atom atom = node_operand(node, 0) & handle_mask;
  uint32_t kind = node_operand(node, 3);
  loop_scope loop(1);
  loop_variable variable{};
  if (kind == decl_var) {
    if (!find_var_variable(atom, &variable)) raise_eval_error(rules.var_code, "%s", rules.var_message);
  } else {
    variable = {false, local_push((kind == decl_const ? var_const_bit : 0) | atom, h_undefined)};
  }
  value_handle collection = eval_value(node_operand(node, 1));
  value_hold hold(collection);
  if (!rules.takes(kind_of(collection))) raise_eval_error(rules.kind_code, "%s", rules.kind_message);
  loop.mark_iteration_start();
  uint32_t count = collection_count(collection);
  value_handle body = node_operand(node, 2);
  value_handle item;
  for (uint32_t i = 0; i < count && rules.read(collection, i, &item); i++) {
    variable.assign(item);
    run_statement(body);
    if (!loop.goes_on()) break;
  }
  return loop.leave();
}

// ---- switch ----

// The first statement a switch runs: the matching case's, or -1. Case
// values are evaluated in order only until one matches.
int64_t switch_start(op_node* node, const case_entry* cases) {
  value_handle v = eval_value(node_operand(node, 0));
  value_hold subject(v);  // the comparisons must not free it
  uint32_t entries = cases[0].value;
  for (uint32_t e = 2; e < entries && !pending_jump.active; e++)
    if (strict_equals(v, eval_value(cases[e].value)) == h_true) return cases[e].index;
  return -1;
}

// ---- try ----

// Runs a finally block with any pending jump set aside; the block's own
// jump, if it makes one, replaces it.
void run_finally(value_handle block, uint32_t first) {
  if (block == h_no_value) return;
  pending_jump_state kept = pending_jump;
  pending_jump.active = false;
  value_hold hold(kept.active ? kept.value : h_undefined);
  stmt_run_scoped(block, first);
  if (pending_jump.active || !kept.active) return;
  hold.give_back();
  pending_jump = kept;
}

struct try_parts {
  value_handle body;
  const catch_record* handler;  // nullptr without catch
  value_handle finally_block;   // h_no_value without finally
  scope_state saved;
  uint32_t first;  // the scope start: the first slot above the saved top
  uint32_t frame;
};

// Sends a jump that passed a try on from the frames below it.
void deliver_onwards(value_hold& hold, value_handle value, bool exception) {
  if (exception) {
    if (frame_find(0) < 0) raise_eval_error(2060, "ステートメント不正(try ... catch)");
    hold.give_back();
    throw_value(value);
  }
  int32_t frame = jump_carries_value(value) ? frame_find_return() : frame_find(value);
  if (frame < 0) raise_eval_error(2060, "ステートメント不正(try ... catch)");
  hold.give_back();
  jump_set(static_cast<uint32_t>(frame), value);
}

// The catch block with the caught value in its slot. When the catch block
// itself raises, the finally block still runs before the jump goes on.
void run_catch(const try_parts& t, value_hold& hold, value_handle value) {
  g_errors.exception_flag = 0;
  local_push(t.handler->name, value);
  hold.hand_over();
  try {
    stmt_run_scoped(t.handler->block, t.first + 1);
  } catch (script_jump& j) {
    if (t.finally_block == h_no_value || !g_errors.exception_flag) throw;
    value_hold thrown(j.value);
    local_pop_to(t.first - 1);
    scope_restore_frames(t.saved);
    run_finally(t.finally_block, t.first);
    if (pending_jump.active) return;
    thrown.give_back();
    g_errors.exception_flag = 1;
    throw;
  }
  pop_keeping_pending(t.first - 1);
  run_finally(t.finally_block, t.first);
}

// A jump delivered to the try's frame: the scope is restored, then the
// catch block, the finally block, and the jump sent on when it is no
// exception that was caught.
void try_received(const try_parts& t, value_handle value, bool exception) {
  value_hold hold(value);
  local_pop_to(t.first - 1);
  scope_restore_frames(t.saved);
  if (exception && t.handler != nullptr) {
    run_catch(t, hold, value);
    return;
  }
  run_finally(t.finally_block, t.first);
  if (pending_jump.active) return;  // the finally block's own jump wins
  deliver_onwards(hold, value, exception);
}

}  // namespace

void stmt_run_scoped(value_handle statement, uint32_t first_slot) {
  run_statement(statement);
  pop_keeping_pending(first_slot - 1);
}

value_handle stmt_let_const(op_node* node, uint32_t const_flag) {
  if (local_stack.block_depth == 0) raise_eval_error(2045, "ステートメント不正(let/const)");
  uint32_t n = node_operand_count(node);
  local_reserve(n);
  for (uint32_t k = 0; k < n; k++) {
    value_handle item = node_operand(node, k);
    name_atom atom;
    value_handle held = h_undefined;
    if (kind_of(item) == value_kind::name) {
      atom = item & handle_mask;
      if (atom < h_nan) raise_eval_error(2047, "変数名不正(let/const)");
    } else {
      op_node* assign = assignment_item(item);
      value_handle name = assign == nullptr ? h_undefined : node_operand(assign, 0);
      atom = name & handle_mask;
      if (kind_of(name) != value_kind::name || atom < h_nan)
        raise_eval_error(2048, "変数名不正(let/const)");
      held = value_retain(eval_value(node_operand(assign, 1)));
    }
    uint32_t word = const_flag << 31 | atom;
    uint32_t i = local_find(atom, local_stack.block_base);
    if (i == 0) {
      local_push(word, held);
      continue;
    }
    local_stack.slots[i].name_word = word;
    slot_assign(local_stack.slots[i], held);
  }
  return h_undefined;
}

namespace ops {

value_handle stmt_var(op_node* node) {
  uint32_t n = node_operand_count(node);
  for (uint32_t k = 0; k < n; k++) {
    value_handle item = node_operand(node, k);
    if (kind_of(item) == value_kind::name) {
      var_bind(item & handle_mask, h_undefined);
      continue;
    }
    op_node* assign = assignment_item(item);
    if (assign == nullptr || kind_of(node_operand(assign, 0)) != value_kind::name)
      raise_eval_error(2040, "変数名不正");
    value_handle held = value_retain(eval_value(node_operand(assign, 1)));
    var_bind(node_operand(assign, 0) & handle_mask, held);
  }
  return h_undefined;
}

value_handle stmt_let(op_node* node) { return stmt_let_const(node, 0); }
value_handle stmt_const(op_node* node) { return stmt_let_const(node, 1); }

value_handle stmt_if(op_node* node) {
  if (eval_truthy(node_operand(node, 0))) return eval_value(node_operand(node, 1));
  if (node_operand_count(node) > 2) return eval_value(node_operand(node, 2));
  return h_undefined;
}

value_handle stmt_block(op_node* node) {
  uint32_t depth = local_stack.block_depth;
  uint32_t base = local_stack.block_base;
  uint32_t top = local_stack.top;
  local_stack.block_depth = depth + 1;
  local_stack.block_base = top + 1;
  uint32_t n = node_operand_count(node);
  const uint32_t* statements = node_operands(node);
  for (uint32_t k = 0; k < n && !pending_jump.active; k++) run_statement(statements[k]);
  // A jump leaves the slots to its receiver: a returned value may live in one.
  if (!pending_jump.active) local_pop_to(top);
  local_stack.block_depth = depth;
  local_stack.block_base = base;
  return h_undefined;
}

value_handle stmt_while(op_node* node) {
  loop_scope loop(0);
  loop_plan plan(node_operand(node, 0), h_no_value, node_operand(node, 1));
  while (planned_condition(plan, node_operand(node, 0))) {
    planned_body(plan, node_operand(node, 1));
    if (!loop.goes_on()) break;
  }
  return loop.leave();
}

value_handle stmt_do_while(op_node* node) {
  loop_scope loop(0);
  loop_plan plan(node_operand(node, 1), h_no_value, node_operand(node, 0));
  do {
    planned_body(plan, node_operand(node, 0));
    if (!loop.goes_on()) break;
  } while (planned_condition(plan, node_operand(node, 1)));
  return loop.leave();
}

value_handle stmt_for(op_node* node) {
  const uint32_t* items = block_as<uint32_t>(node_operand(node, 0));
  uint32_t counts = node_operand(node, 1);
  uint32_t inits = counts >> 16;
  uint32_t steps = counts & 0xFFFF;
  value_handle body = node_operand(node, 2);
  loop_scope loop(1);
  for (uint32_t k = 0; k < inits; k++) run_statement(items[k]);
  loop.mark_iteration_start();
  loop_plan plan(items[inits], steps == 1 ? items[inits + 1] : h_no_value, body);
  for (;;) {
    loop_plan::stop at = plan.run();
    if (at == loop_plan::stop::ended) break;
    if (at == loop_plan::stop::at_condition && !planned_condition(plan, items[inits])) break;
    // A fused body ran no code: nothing to take or pop.
    if (at != loop_plan::stop::at_step) {
      planned_body(plan, body);
      if (!loop.goes_on()) break;
    }
    if (!plan.step())
      for (uint32_t k = 0; k < steps; k++) run_statement(items[inits + 1 + k]);
  }
  return loop.leave();
}

value_handle stmt_for_of(op_node* node) { return for_each(node, of_rules); }
value_handle stmt_for_in(op_node* node) { return for_each(node, in_rules); }

value_handle stmt_switch(op_node* node) {
  const auto* cases = block_as<case_entry>(node_operand(node, 1));
  const uint32_t* statements = block_as<uint32_t>(node_operand(node, 2));
  uint32_t count = cases[0].index;
  scope_state saved = scope_save();
  uint32_t frame = frame_push(frame_type::switch_);
  int64_t start = switch_start(node, cases);
  if (start < 0 && node_operand(node, 3) != 0 && !pending_jump.active) start = cases[1].index;
  for (int64_t k = start < 0 ? count : start; k < count && !pending_jump.active; k++)
    run_statement(statements[k]);
  uint32_t code;
  bool passing = pending_jump.active && !jump_take(frame, &code);
  if (!passing) local_pop_to(saved.top);
  local_stack.block_depth = saved.block_depth;
  local_stack.block_base = saved.block_base;
  frame_restore(saved.frames);
  return h_undefined;
}

value_handle stmt_try(op_node* node) {
  uint32_t n = node_operand_count(node);
  uint32_t record = node_operand(node, 1);
  try_parts t{node_operand(node, 0),
              record == 0 ? nullptr : block_as<catch_record>(record),
              n > 2 ? node_operand(node, 2) : h_no_value,
              scope_save(),
              0,
              0};
  t.first = t.saved.top + 1;
  t.frame = frame_push(frame_type::try_);
  uint32_t value;
  bool exception = false;
  try {
    stmt_run_scoped(t.body, t.first);
    if (!jump_take(t.frame, &value)) {
      scope_restore_frames(t.saved);
      if (!pending_jump.active) run_finally(t.finally_block, t.first);
      return h_undefined;
    }
  } catch (script_jump& j) {
    if (j.frame != t.frame) throw;
    value = j.value;
    exception = g_errors.exception_flag != 0;
    pending_jump.active = false;
  }
  try_received(t, value, exception);
  return h_undefined;
}

value_handle stmt_throw(op_node* node) {
  value_handle v = eval_value(node_operand(node, 0));
  if (frame_find(0) < 0) raise_eval_error(2065, "ステートメント不正(throw)");
  throw_value(v);
}

value_handle stmt_break(op_node*) {
  int32_t frame = frame_find(jump_break);
  if (frame < 0) raise_eval_error(2070, "ステートメント不正(break)");
  jump_set(static_cast<uint32_t>(frame), jump_break);
  return h_undefined;
}

value_handle stmt_continue(op_node*) {
  int32_t frame = frame_find(jump_continue);
  if (frame < 0) raise_eval_error(2075, "ステートメント不正(continue)");
  jump_set(static_cast<uint32_t>(frame), jump_continue);
  return h_undefined;
}

value_handle stmt_return(op_node* node) {
  value_handle v = node_operand_count(node) > 0 ? eval_value(node_operand(node, 0)) : jump_return_void;
  int32_t frame = frame_find_return();
  if (frame < 0) raise_eval_error(2080, "return文不正");
  jump_set(static_cast<uint32_t>(frame), v);
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

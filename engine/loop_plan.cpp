// The side form of a loop (see engine/loop_plan.h).
#include "engine/loop_plan.h"

#include "engine/arithmetic.h"
#include "engine/comparison.h"
#include "engine/evaluator.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"

namespace zolk {

bool side_form_enabled = true;

namespace {

using name_ref = loop_plan::name_ref;
using term = loop_plan::term;

bool is_variable(value_handle h) {
  return kind_of(h) == value_kind::name && (h & handle_mask) > h_nan;
}

// The op_node of h when it has the opcode and operand count, else nullptr.
const op_node* node_of(value_handle h, uint8_t opcode, uint32_t count) {
  if (kind_of(h) != value_kind::op_node) return nullptr;
  const auto* node = cell_as<op_node>(h);
  return node->opcode == opcode && node->count == count ? node : nullptr;
}

// A variable or (with the kinds allowed) a number literal as a term.
bool decode_term(value_handle h, bool floats, term* out) {
  value_kind k = kind_of(h);
  if (k == value_kind::integer || (floats && k == value_kind::float_)) {
    out->literal = h;
    return true;
  }
  if (!is_variable(h)) return false;
  out->name.atom = h & handle_mask;
  return true;
}

// The slot of a variable: resolved by var_lookup the first time (under the
// operation that reads it, as in the tree, for an error the lookup raises),
// then kept.
var_slot* slot_of(name_ref& r, const op_node* reader) {
  if (r.type == place_type::none) {
    note_operation(reader);
    var_lookup(r.atom);
    r.type = value_ptr.type;
    r.index = value_ptr.index;
  }
  return r.type == place_type::local_slot ? &local_stack.slots[r.index] : &variable_table.slots[r.index];
}

// The value of a term.
value_handle term_value(term& t, const op_node* reader) {
  return t.literal != h_no_value ? t.literal : slot_of(t.name, reader)->value;
}

// The last variable a shape reads: b's when it is one, else a's (nullptr: none).
const name_ref* last_name_of(const term& a, const term& b) {
  if (b.literal == h_no_value) return &b.name;
  return a.literal == h_no_value ? &a.name : nullptr;
}

// A value the slot alone holds (count 1), of a kind whose cell can take a
// new number.
bool is_sole_number(value_handle v) {
  value_kind k = kind_of(v);
  return (k == value_kind::integer || k == value_kind::float_) && (cell_ptr(v)->header >> 4) == 1;
}

bool is_comparison(uint8_t opcode) {
  return opcode == op_eq || opcode == op_ne || opcode == op_ge || opcode == op_gt || opcode == op_le ||
         opcode == op_lt;
}

int32_t fold(uint8_t opcode, int32_t a, int32_t b) {
  switch (opcode) {
    case op_bitor:
      return a | b;
    case op_bitand:
      return a & b;
    default:
      return a ^ b;
  }
}

// (a + b) OP k of the body `x = (a + b) OP k`: the + node, perhaps in a group.
const op_node* fold_sum(const op_node* fold_node) {
  value_handle inner = fold_node->operand1;
  if (const op_node* group = node_of(inner, op_comma, 1)) inner = group->operand1;
  return node_of(inner, op_add, 2);
}

}  // namespace

loop_plan::loop_plan(value_handle condition, value_handle step, value_handle body)
    : top_(local_stack.top), function_base_(local_stack.function_base), block_depth_(local_stack.block_depth) {
  if (!side_form_enabled) return;
  if (kind_of(condition) == value_kind::op_node) {
    const auto* node = cell_as<op_node>(condition);
    if (node->count == 2 && is_comparison(node->opcode) && decode_term(node->operand1, false, &left_) &&
        decode_term(node->operand2, false, &right_)) {
      condition_node_ = node;
      notes_[0] = {node, last_name_of(left_, right_)};
    }
  }
  for (uint8_t op : {op_post_increment, op_post_decrement, op_pre_increment, op_pre_decrement}) {
    const op_node* node = node_of(step, op, 1);
    if (node == nullptr || !is_variable(node->operand1)) continue;
    step_node_ = node;
    step_name_.atom = node->operand1 & handle_mask;
    step_delta_ = op == op_post_increment || op == op_pre_increment ? 1 : -1;
    notes_[2] = {node, &step_name_};
  }
  if (const op_node* node = node_of(body, op_add_assign, 2)) {
    if (is_variable(node->operand1) && decode_term(node->operand2, true, &second_)) {
      body_shape_ = body_shape::add_assign;
      body_node_ = node;
      target_.atom = node->operand1 & handle_mask;
      notes_[1] = {node, second_.literal == h_no_value ? &second_.name : &target_};
    }
    return;
  }
  const op_node* assign = node_of(body, op_assign, 2);
  if (assign == nullptr || !is_variable(assign->operand1)) return;
  for (uint8_t op : {op_bitor, op_bitand, op_bitxor}) {
    const op_node* fold_node = node_of(assign->operand2, op, 2);
    if (fold_node == nullptr || kind_of(fold_node->operand2) != value_kind::integer) continue;
    const op_node* sum = fold_sum(fold_node);
    if (sum == nullptr || !decode_term(sum->operand1, false, &first_) ||
        !decode_term(sum->operand2, false, &second_))
      continue;
    body_shape_ = body_shape::int_fold;
    body_node_ = sum;
    target_.atom = assign->operand1 & handle_mask;
    fold_opcode_ = op;
    fold_literal_ = integer_value(fold_node->operand2);
    notes_[1] = {sum, &target_};
  }
}

bool loop_plan::stack_unchanged() const {
#ifdef ZOLK_DEBUGGER
  if (dbg_dispatch != nullptr) return false;
#endif
  return local_stack.top == top_ && local_stack.function_base == function_base_ &&
         local_stack.block_depth == block_depth_;
}

void loop_plan::note(part p) const {
  const part_note& n = notes_[static_cast<int>(p)];
  note_operation(n.node);
  if (n.name == nullptr) return;
  var_last_atom = n.name->atom;
  const var_slot& slot =
      n.name->type == place_type::local_slot ? local_stack.slots[n.name->index] : variable_table.slots[n.name->index];
  var_note_place(n.name->type, n.name->index, slot);
}

int loop_plan::condition() {
  if (condition_node_ == nullptr || !stack_unchanged()) return -1;
  int truth = test();
  if (truth >= 0) note(part::condition);
  return truth;
}

bool loop_plan::body() {
  if (body_shape_ == body_shape::none || !stack_unchanged() || !run_body()) return false;
  note(part::body);
  return true;
}

bool loop_plan::step() {
  if (step_node_ == nullptr || !stack_unchanged() || !run_step()) return false;
  note(part::step);
  return true;
}

// Whole iterations of fused parts run no code, so what each part leaves
// behind is only noted once, as the last parts run would leave it.
loop_plan::stop loop_plan::run() {
  if (condition_node_ == nullptr || body_shape_ == body_shape::none || step_node_ == nullptr)
    return stop::at_condition;
  uint32_t parts_run = 0;
  stop at = stop::at_condition;
  for (;;) {
    if (!stack_unchanged()) break;
    int truth = test();
    if (truth < 0) break;
    parts_run++;
    if (truth == 0) {
      at = stop::ended;
      break;
    }
    at = stop::at_body;
    if (!run_body()) break;
    parts_run++;
    at = stop::at_step;
    if (!run_step()) break;
    parts_run++;
    at = stop::at_condition;
  }
  // The parts run, in their order, up to the last one: the one before where it stopped.
  static constexpr part order[] = {part::condition, part::body, part::step};
  int last = at == stop::ended ? 0 : (static_cast<int>(at) + 2) % 3;
  for (uint32_t k = parts_run < 3 ? parts_run : 3; k > 0; k--) note(order[(last + 4 - k) % 3]);
  return at;
}

// a OP b of two integers: the tree reads a, then b only when a is an
// integer; either read may create a global, as the tree's would.
int loop_plan::test() {
  value_handle a = term_value(left_, condition_node_);
  if (kind_of(a) != value_kind::integer) return -1;
  value_handle b = term_value(right_, condition_node_);
  if (kind_of(b) != value_kind::integer) return -1;
  return integer_compare(condition_node_->opcode, integer_value(a), integer_value(b));
}

bool loop_plan::run_step() {
  var_slot* slot = slot_of(step_name_, step_node_);
  return !slot_is_const(*slot) && is_sole_number(slot->value) && step_in_place(slot->value, step_delta_);
}

// x += y reads x, then y; x = (a + b) OP k reads a, b, then x: the same
// order as the tree, so a global that one of them creates comes at the
// same point.
bool loop_plan::run_body() { return body_shape_ == body_shape::add_assign ? add_assign() : int_fold(); }

bool loop_plan::add_assign() {
  var_slot* target = slot_of(target_, body_node_);
  if (slot_is_const(*target) || !is_sole_number(target->value)) return false;
  // add_in_place declines, changing nothing, when the sum needs a new cell.
  return add_in_place(target->value, term_value(second_, body_node_));
}

bool loop_plan::int_fold() {
  value_handle a = term_value(first_, body_node_);
  if (kind_of(a) != value_kind::integer) return false;
  value_handle b = term_value(second_, body_node_);
  if (kind_of(b) != value_kind::integer) return false;
  var_slot* target = slot_of(target_, body_node_);
  if (slot_is_const(*target) || kind_of(target->value) != value_kind::integer || !is_sole_number(target->value))
    return false;
  uint32_t sum = static_cast<uint32_t>(integer_value(a)) + static_cast<uint32_t>(integer_value(b));
  cell_as<integer_cell>(target->value)->value = fold(fold_opcode_, static_cast<int32_t>(sum), fold_literal_);
  return true;
}

}  // namespace zolk

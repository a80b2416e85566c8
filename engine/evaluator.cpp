// The evaluator core: values that are no op_nodes, literal evaluation, the
// truth test and the evaluation-order operators.
#include "engine/evaluator.h"

#include "engine/opcodes.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/text.h"

namespace zolk {

namespace {

// Evaluates what is not an operation node: eval_value hands strings, literals and refused kinds to
// eval_value_other, which returns a static literal itself and builds a new value from a dynamic
// one. The scan, literal_is_dynamic with needs_evaluation, recurses down the nesting, and
// build_literal with literal_element recurses the same way, evaluating elements in order. A depth
// count carried through both stops deep or cyclic data. The handlers in ops decide which operands
// of &&, || and ?: are evaluated at all.
int needs_evaluation(value_handle v, uint32_t depth);

// Stops at the first element that needs evaluation, so deeper levels behind it may go unseen;
// build_literal has its own depth test for those. A cyclic literal with nothing to evaluate ends
// in the nesting error instead of endless recursion.
int literal_is_dynamic(value_handle h, uint32_t depth) {
  if (depth > value_nesting_limit) raise_nesting_error();
  switch (kind_of(h)) {
    case value_kind::array: {
      auto* a = cell_as<array_cell>(h);
      // The scan evaluates nothing, so the block cannot move and one pointer serves the whole
      // loop, unlike in build_array.
      const uint32_t* e = block_as<uint32_t>(a->elements);
      for (uint32_t i = 0; i < a->count; i++)
        if (needs_evaluation(e[i], depth)) return 1;
      return 0;
    }
    case value_kind::assoc: {
      auto* a = cell_as<assoc_cell>(h);
      const value_pair* p = block_as<value_pair>(a->pairs);
      for (uint32_t i = 0; i < a->count; i++)
        if (needs_evaluation(p[i].value, depth)) return 1;
      return 0;
    }
    case value_kind::hash: {
      auto* hc = cell_as<hash_cell>(h);
      const value_pair* p = block_as<value_pair>(hc->pairs);
      for (uint32_t i = 0; i < hc->count; i++)
        if (needs_evaluation(p[i].value, depth)) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

// A nested literal is scanned one level deeper than its holder. Constants are names too, so [true]
// counts as dynamic and is built anew on each evaluation, while [1, 2] is returned as it stands.
int needs_evaluation(value_handle v, uint32_t depth) {
  switch (kind_of(v)) {
    case value_kind::name:
    case value_kind::op_node:
    case value_kind::unused:
    case value_kind::integer_key:
      return 1;
    case value_kind::string:
      return (cell_as<string_cell>(v)->flags & string_flag_template) != 0;
    case value_kind::array:
    case value_kind::assoc:
    case value_kind::hash:
      return literal_is_dynamic(v, depth + 1);
    default:
      return 0;
  }
}

// Declared ahead because it and literal_element call each other.
value_handle build_literal(value_handle h, uint32_t depth);

// An element of a literal being built: nested literals by the same rules,
// values that eval_value refuses kept as they are, the rest evaluated.
value_handle literal_element(value_handle v, uint32_t depth) {
  switch (kind_of(v)) {
    case value_kind::sql_object:
    case value_kind::connection:
    case value_kind::unused:
    case value_kind::integer_key:
      return v;
    case value_kind::array:
    case value_kind::assoc:
    case value_kind::hash:
      // A static nested literal goes into the new value as the same handle, not as a copy: each
      // evaluation of [x, [1, 2]] gives a new outer array, but all of them share one inner array.
      return literal_is_dynamic(v, depth) ? build_literal(v, depth) : v;
    default:
      return eval_value(v);
  }
}

// The new value is made first and filled in order, each element held as it
// is evaluated. The source is read anew for every element: evaluating one
// may change the literal (an element pushed, its block moved).
value_handle build_array(value_handle h, uint32_t depth) {
  uint32_t n = cell_as<array_cell>(h)->count;
  array_cell* a;
  value_handle result = array_new(0, static_cast<uint32_t>(container_room(n)), &a);
  // Both bounds matter. Room was asked for n elements, so any pushed meanwhile are left out; if
  // evaluating the first of three cuts the literal to one, the loop ends with a result of one.
  for (uint32_t i = 0; i < n && i < cell_as<array_cell>(h)->count; i++) {
    value_handle v = literal_element(block_as<uint32_t>(cell_as<array_cell>(h)->elements)[i], depth);
    block_as<uint32_t>(a->elements)[i] = value_retain(v);
    // The count grows only after the slot is filled, so an error raised by a later element leaves
    // a result whose count covers filled slots only.
    a->count = i + 1;
  }
  return result;
}

// Associative arrays and Hashes: pairs with the keys copied.
value_handle build_pairs(value_handle h, uint32_t depth) {
  uint32_t n = pairs_of(h).count;
  value_handle result = pairs_new(kind_of(h), static_cast<uint32_t>(container_room(n)));
  for (uint32_t i = 0; i < n && i < pairs_of(h).count; i++) {
    // Copied out before the value is evaluated, since that may move the source's block and the key
    // is still needed afterwards.
    value_pair p = pairs_of(h).pairs[i];
    value_handle v = literal_element(p.value, depth);
    pairs_of(result).pairs[i] = {p.key, value_retain(v)};
    pairs_set_count(result, i + 1);
  }
  return result;
}

value_handle build_literal(value_handle h, uint32_t depth) {
  // The outermost literal is built at depth 0, so 256 nested dynamic levels pass and the 257th,
  // reached at depth 256, raises.
  if (depth >= value_nesting_limit) raise_nesting_error();
  return kind_of(h) == value_kind::array ? build_array(h, depth + 1) : build_pairs(h, depth + 1);
}

const char* refused_kind_text(value_kind k) {
  return k == value_kind::sql_object ? "SQL_Object" : "DB_Connection";
}

}  // namespace

#ifdef ZOLK_DEBUGGER
opcode_handler dbg_dispatch = nullptr;
#endif

void raise_nesting_error() {
  raise_eval_error(value_nesting_error, "データの入れ子が深すぎます");
}

value_handle eval_value_other(value_handle h) {
  switch (kind_of(h)) {
    case value_kind::string:
      if (cell_as<string_cell>(h)->flags & string_flag_template) return eval_template_string(h);
      return h;
    case value_kind::array:
      return array_literal_is_dynamic(h) ? eval_array_literal(h) : h;
    case value_kind::assoc:
      return assoc_literal_is_dynamic(h) ? eval_assoc_literal(h) : h;
    case value_kind::hash:
      return hash_literal_is_dynamic(h) ? eval_hash_literal(h) : h;
    case value_kind::sql_object:
    case value_kind::connection:
      // No break is needed: the error leaves as an exception, so control does not run on into the
      // 2522 case.
      raise_eval_error(2015, "評価式不正 '%s'", text_snippet(refused_kind_text(kind_of(h)), 120));
    case value_kind::unused:
    case value_kind::integer_key:
      raise_eval_error(2522, "データの型不正");
    default:
      return h;
  }
}

int array_literal_is_dynamic(value_handle h) { return literal_is_dynamic(h, 0); }
int assoc_literal_is_dynamic(value_handle h) { return literal_is_dynamic(h, 0); }
int hash_literal_is_dynamic(value_handle h) { return literal_is_dynamic(h, 0); }

value_handle eval_array_literal(value_handle h) { return build_literal(h, 0); }
value_handle eval_assoc_literal(value_handle h) { return build_literal(h, 0); }
value_handle eval_hash_literal(value_handle h) { return build_literal(h, 0); }

int value_truthy(value_handle h) {
  switch (kind_of(h)) {
    case value_kind::name:
      // Undefined, false and NaN are constants of this kind as well, and all of them are false.
      return h == h_true;
    case value_kind::integer:
      return cell_as<integer_cell>(h)->value != 0;
    case value_kind::float_:
      return cell_as<float_cell>(h)->value != 0.0;  // a NaN is true
    case value_kind::string:
      // Only the length counts, so the string "0" is true.
      return cell_as<string_cell>(h)->length != 0;
    case value_kind::array:
    case value_kind::assoc:
      // Reads an assoc through array_cell, which requires count to stay at the same place in both
      // cell types.
      return cell_as<array_cell>(h)->count != 0;
    case value_kind::hash:
      return cell_as<hash_cell>(h)->count != 0;
    case value_kind::unused:
    case value_kind::integer_key:
      return 0;
    default:
      return 1;  // SQL_Object, Connection, Date, error, RegExp, operation, function
  }
}


namespace ops {

value_handle op_unbuilt(op_node* node) {
  raise_eval_error(2000, "この命令は使用できません(%d %s)", node->opcode, opcode_text(node->opcode));
}

value_handle op_nop(op_node*) { return h_undefined; }

value_handle dbg_eval_forbidden(op_node*) { raise_eval_error(1860, "デバッグでのEVALエラー"); }

// Gives true or false, not the deciding operand as JavaScript does: 1 && 2 is true. Operands after
// the first false one are never evaluated.
value_handle op_logical_and(op_node* node) {
  uint32_t n = node_operand_count(node);
  for (uint32_t i = 0; i < n; i++)
    if (!eval_truthy(node_operands(node)[i])) return h_false;
  return h_true;
}

value_handle op_logical_or(op_node* node) {
  uint32_t n = node_operand_count(node);
  for (uint32_t i = 0; i < n; i++)
    if (eval_truthy(node_operands(node)[i])) return h_true;
  return h_false;
}

value_handle op_conditional(op_node* node) {
  // Checked before any operand is read, since the code below indexes up to operand 2. Just one of
  // the two branches is evaluated.
  if (node_operand_count(node) < 3) raise_eval_error(2000, "malformed ?: node");
  const uint32_t* operands = node_operands(node);
  return eval_value(eval_truthy(operands[0]) ? operands[1] : operands[2]);
}

value_handle op_comma(op_node* node) {
  uint32_t n = node_operand_count(node);
  if (n == 1) return eval_value(node_operands(node)[0]);  // a group: (a)
  value_handle result = h_undefined;
  for (uint32_t i = 0; i < n; i++) {
    // Discards the previous value before the next operand runs, so only the last operand's value
    // is left for the caller. In (f(), x) the result of f is dropped here.
    value_discard(result);
    result = eval_value(node_operands(node)[i]);
  }
  return result;
}

}  // namespace ops

}  // namespace zolk

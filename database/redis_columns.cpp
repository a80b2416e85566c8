// Column arguments with the bare name `value`.
#include "database/redis_columns.h"

#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Evaluates a column argument while leaving the bare name `value` unevaluated wherever it stands
// in an array, assoc or hash literal. A literal that holds the name is rebuilt member by member,
// recursing into nested ones; anything else goes to the evaluator whole. So [value, x] with x at 3
// gives [value, 3].
bool is_literal(value_handle h) {
  value_kind k = kind_of(h);
  return k == value_kind::array || k == value_kind::assoc || k == value_kind::hash;
}

// Whether the literal holds the name `value` somewhere.
bool holds_value_name(value_handle h, uint32_t depth) {
  if (redis_is_value_name(h)) return true;
  if (!is_literal(h) || depth >= value_nesting_limit) return false;
  if (kind_of(h) == value_kind::array) {
    const auto* a = cell_as<array_cell>(h);
    for (uint32_t i = 0; i < a->count; i++)
      if (holds_value_name(array_elements(a)[i], depth + 1)) return true;
    return false;
  }
  pair_view pairs = pairs_of(h);
  for (uint32_t i = 0; i < pairs.count; i++)
    if (holds_value_name(pairs.pairs[i].value, depth + 1)) return true;
  return false;
}

value_handle columns_value(value_handle h, uint32_t depth);

// A copy of the literal with its members evaluated; the source is read anew
// for every member, as evaluating one may change it.
value_handle build_copy(value_handle h, uint32_t depth) {
  if (depth >= value_nesting_limit) raise_nesting_error();
  if (kind_of(h) == value_kind::array) {
    uint32_t n = cell_as<array_cell>(h)->count;
    array_cell* a;
    value_handle result = array_new(0, static_cast<uint32_t>(container_room(n)), &a);
    value_hold result_hold(result);
    // Evaluating a member may grow or shrink the source: n keeps writes within the room reserved
    // above, the second test keeps reads within what is left.
    for (uint32_t i = 0; i < n && i < cell_as<array_cell>(h)->count; i++) {
      value_handle v = columns_value(array_elements(cell_as<array_cell>(h))[i], depth + 1);
      array_elements(a)[i] = value_retain(v);
      // The count rises only after its element is stored, so a result given up halfway, when a
      // later member raises, shows no unfilled element.
      a->count = i + 1;
    }
    result_hold.give_back();
    return result;
  }
  uint32_t n = pairs_of(h).count;
  value_handle result = pairs_new(kind_of(h), static_cast<uint32_t>(container_room(n)));
  value_hold result_hold(result);
  for (uint32_t i = 0; i < n && i < pairs_of(h).count; i++) {
    // The pair is copied out first, since the evaluation below may change the source. Only the
    // value is evaluated; the key is taken over as it is.
    value_pair p = pairs_of(h).pairs[i];
    value_handle v = columns_value(p.value, depth + 1);
    pairs_of(result).pairs[i] = {p.key, value_retain(v)};
    pairs_set_count(result, i + 1);
  }
  result_hold.give_back();
  return result;
}

value_handle columns_value(value_handle h, uint32_t depth) {
  if (redis_is_value_name(h)) return h;
  if (is_literal(h) && holds_value_name(h, depth)) return build_copy(h, depth);
  return eval_value(h);
}

}  // namespace

bool redis_is_value_name(value_handle h) {
  return kind_of(h) == value_kind::name && (h & handle_mask) == atom_value;
}

value_handle redis_columns_operand(value_handle operand) { return columns_value(operand, 0); }

}  // namespace zolk

// Operator-precedence reduction of token arrays into op_nodes, and the
// expression-list reader.
#include "engine/reducer.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/opcodes.h"
#include "engine/parse_internal.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

constexpr int not_found = -1;

const char* codes_text(const token_arrays* t) { return reinterpret_cast<const char*>(t->codes); }

void empty_slot(token_arrays* t, int i) {
  t->values[i] = h_no_value;
  t->codes[i] = code_operand;
}

// The leftmost slot at or after from (the rightmost slot) holding one of the
// codes of the set. Reducing only turns slots into operands, so a leftmost
// search may go on from the slot it last reduced.
int leftmost_of(const token_arrays* t, const char* set, int from) {
  const char* hit = std::strpbrk(codes_text(t) + from, set);
  return hit == nullptr ? not_found : static_cast<int>(hit - codes_text(t));
}

int rightmost_of(const token_arrays* t, const char* set) {
  for (int i = static_cast<int>(t->count) - 1; i >= 0; --i) {
    if (t->codes[i] != code_operand && std::strchr(set, t->codes[i]) != nullptr) return i;
  }
  return not_found;
}

// The nearest operand before (after) slot i, passing emptied slots only.
int left_operand(const token_arrays* t, int i) {
  for (int j = i - 1; j >= 0; --j) {
    if (t->codes[j] != code_operand) return not_found;
    if (token_has_value(t, j)) return j;
  }
  return not_found;
}

int right_operand(const token_arrays* t, int i) {
  for (int j = i + 1; j < static_cast<int>(t->count); ++j) {
    if (t->codes[j] != code_operand) return not_found;
    if (token_has_value(t, j)) return j;
  }
  return not_found;
}

// Folds the operator at i with both neighbours into the left one's slot.
int fold_binary(token_arrays* t, int i) {
  int l = left_operand(t, i);
  int r = right_operand(t, i);
  if (l == not_found || r == not_found) return 1;
  value_handle operands[2] = {t->values[l], t->values[r]};
  t->values[l] = node_create(t->codes[i], 2, operands, t->positions[i]);
  t->codes[i] = code_operand;
  empty_slot(t, r);
  return 0;
}

int reduce_leftmost_first(token_arrays* t, const char* set) {
  for (int i = 0; (i = leftmost_of(t, set, i)) != not_found;) {
    if (fold_binary(t, i) != 0) return 1;
  }
  return 0;
}

int reduce_rightmost_first(token_arrays* t, const char* set) {
  for (int i; (i = rightmost_of(t, set)) != not_found;) {
    if (fold_binary(t, i) != 0) return 1;
  }
  return 0;
}

// Chains of one operator code c: a c b c d becomes one node [a, b, d]. Within
// the level the chains are taken from the left, so mixed operators combine
// from left to right. A chain ending in an operator is malformed.
int reduce_chains(token_arrays* t, const char* set) {
  value_handle operands[chain_operand_limit];
  for (int i = 0; (i = leftmost_of(t, set, i)) != not_found;) {
    uint8_t c = t->codes[i];
    int first = left_operand(t, i);
    if (first == not_found) return 1;
    operands[0] = t->values[first];
    uint32_t n = 1;
    bool want_operand = true;
    int end = i;
    for (int k = i + 1; k < static_cast<int>(t->count) && n < chain_operand_limit; ++k) {
      if (t->codes[k] == code_operand) {
        if (!token_has_value(t, k)) continue;
        if (!want_operand) return 1;
        operands[n++] = t->values[k];
        want_operand = false;
      } else if (t->codes[k] == c) {
        if (want_operand) return 1;
        want_operand = true;
      } else {
        break;
      }
      end = k;
    }
    if (want_operand || n < 2) return 1;
    t->values[first] = node_create(c, static_cast<int32_t>(n), operands, t->positions[i]);
    for (int k = i; k <= end; ++k) empty_slot(t, k);
  }
  return 0;
}

// Level 0: call, index and member access, leftmost first. A call whose
// callee directly follows a new token becomes the new node [class, args] in
// the new token's slot.
int reduce_postfix(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_call), static_cast<char>(op_index),
                             static_cast<char>(op_property), '\0'};
  for (int i = 0; (i = leftmost_of(t, set, i)) != not_found;) {
    int l = left_operand(t, i);
    if (t->codes[i] == op_call && l >= 1 && t->codes[l - 1] == op_new_) {
      int r = right_operand(t, i);
      if (r == not_found) return 1;
      value_handle operands[2] = {t->values[l], t->values[r]};
      t->values[l - 1] = node_create(op_new_, 2, operands, t->positions[i]);
      t->codes[l - 1] = code_operand;
      empty_slot(t, l);
      empty_slot(t, i);
      empty_slot(t, r);
      continue;
    }
    if (fold_binary(t, i) != 0) return 1;
  }
  return 0;
}

// Level 2: x++ and x--, the operand before the operator.
int reduce_postfix_incdec(token_arrays* t) {
  static const uint8_t codes[] = {op_post_increment, op_post_decrement};
  for (uint8_t code : codes) {
    for (int i = 0; i < static_cast<int>(t->count); ++i) {
      if (t->codes[i] != code) continue;
      int j = i - 1;
      while (j >= 0 && !token_has_value(t, j)) --j;
      if (j < 0) continue;  // left in place: reported as an unreduced operator
      t->values[j] = node_create(code, 1, &t->values[j], t->positions[i]);
      t->codes[i] = code_operand;
    }
  }
  return 0;
}

bool is_prefix_code(uint8_t code) {
  return code == op_pre_increment || code == op_pre_decrement || code == op_not_ ||
         code == op_bitnot || code == op_typeof;
}

// Level 3: ++x, --x, !, ~, typeof, the operand after the operator. They are
// applied from the innermost outwards, so !!a and typeof !a nest as written.
int reduce_prefix(token_arrays* t) {
  for (int i = static_cast<int>(t->count) - 1; i >= 0; --i) {
    if (!is_prefix_code(t->codes[i])) continue;
    int j = right_operand(t, i);
    if (j == not_found) continue;  // left in place: reported as an unreduced operator
    t->values[j] = node_create(t->codes[i], 1, &t->values[j], t->positions[i]);
    t->codes[i] = code_operand;
  }
  return 0;
}

int reduce_power(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_pow), '\0'};
  return reduce_rightmost_first(t, set);
}

int reduce_multiplicative(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_mul), static_cast<char>(op_div),
                             static_cast<char>(op_mod), '\0'};
  return reduce_chains(t, set);
}

int reduce_additive(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_add), static_cast<char>(op_sub), '\0'};
  return reduce_chains(t, set);
}

int reduce_shift(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_shl), static_cast<char>(op_sar),
                             static_cast<char>(op_shr), '\0'};
  return reduce_leftmost_first(t, set);
}

int reduce_relational(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_ge), static_cast<char>(op_gt),
                             static_cast<char>(op_le), static_cast<char>(op_lt),
                             static_cast<char>(op_instanceof), '\0'};
  return reduce_leftmost_first(t, set);
}

int reduce_equality(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_eq), static_cast<char>(op_strict_eq),
                             static_cast<char>(op_ne), static_cast<char>(op_strict_ne), '\0'};
  return reduce_leftmost_first(t, set);
}

int reduce_single_chain(token_arrays* t, uint8_t code) {
  const char set[] = {static_cast<char>(code), '\0'};
  return reduce_chains(t, set);
}

int reduce_bitand(token_arrays* t) { return reduce_single_chain(t, op_bitand); }
int reduce_bitxor(token_arrays* t) { return reduce_single_chain(t, op_bitxor); }
int reduce_bitor(token_arrays* t) { return reduce_single_chain(t, op_bitor); }
int reduce_and(token_arrays* t) { return reduce_single_chain(t, op_logical_and); }
int reduce_or(token_arrays* t) { return reduce_single_chain(t, op_logical_or); }

// Level 16: the rightmost '?' first, so a ? b : c ? d : e nests to the right.
int reduce_ternary(token_arrays* t) {
  static const char set[] = {static_cast<char>(op_conditional), '\0'};
  for (int i; (i = rightmost_of(t, set)) != not_found;) {
    int condition = left_operand(t, i);
    int then_value = right_operand(t, i);
    if (condition == not_found || then_value == not_found) return 1;
    int colon = then_value + 1;
    while (colon < static_cast<int>(t->count) && t->codes[colon] == code_operand &&
           !token_has_value(t, colon)) {
      ++colon;
    }
    if (colon >= static_cast<int>(t->count) || t->codes[colon] != op_colon) return 1;
    int else_value = right_operand(t, colon);
    if (else_value == not_found) return 1;
    value_handle operands[3] = {t->values[condition], t->values[then_value], t->values[else_value]};
    t->values[condition] = node_create(op_conditional, 3, operands, t->positions[i]);
    t->codes[i] = code_operand;
    t->codes[colon] = code_operand;
    empty_slot(t, then_value);
    empty_slot(t, else_value);
  }
  return 0;
}

int reduce_assign(token_arrays* t) {
  static const char set[] = {
      static_cast<char>(op_assign),        static_cast<char>(op_add_assign),
      static_cast<char>(op_sub_assign),    static_cast<char>(op_mul_assign),
      static_cast<char>(op_div_assign),    static_cast<char>(op_mod_assign),
      static_cast<char>(op_bitand_assign), static_cast<char>(op_bitor_assign),
      static_cast<char>(op_bitxor_assign), '\0'};
  return reduce_rightmost_first(t, set);
}

[[noreturn]] void raise_bad_format(const char* text) {
  raise_parse_error(1125, "フォーマット不正 '%s'", text_snippet(text, 120));
}

}  // namespace

const reducer reducer_table[level_count] = {
    reduce_postfix,        nullptr,         reduce_postfix_incdec, reduce_prefix,
    reduce_power,          reduce_multiplicative, reduce_additive, reduce_shift,
    reduce_relational,     reduce_equality, reduce_bitand,         reduce_bitxor,
    reduce_bitor,          reduce_and,      reduce_or,             nullptr,
    reduce_ternary,        reduce_assign,
};

// Visits only the marked levels, lowest first; most lists mark none or few.
int reduce_marked_levels(token_arrays* t) {
  t->codes[t->count] = code_end;
  const char* flags = t->level_flags;
  const char* end = flags + level_count;
  for (const char* f = flags; (f = static_cast<const char*>(std::memchr(f, '1', end - f))); ++f) {
    reducer run = reducer_table[f - flags];
    if (run == nullptr || run(t) != 0) return 1;
  }
  return 0;
}

char* parse_expression_list(char* text, value_handle* out, uint32_t max, uint32_t* count,
                            int retain) {
  nest_guard guard;
  token_arrays t;
  token_arrays_init(&t);
  *count = 0;
  char* p = skip_blanks(text);
  g_parser.statement_end = 0;
  while (*p != '\0' && *p != ';' && !g_parser.statement_end) {
    p = skip_blanks(parse_next_token(p, &t));
    if (t.count >= token_limit) {
      raise_parse_error(1120, "ステートメントの演算子不正 '%s'", text_snippet(text, 120));
    }
  }
  if (*p == ';') ++p;
  if (t.count == 0) return p;
  if (t.codes[t.count - 1] >= op_pre_increment) raise_bad_format(text);
  if (reduce_marked_levels(&t) != 0) raise_bad_format(text);
  uint32_t n = 0;
  for (uint32_t i = 0; i < t.count; i++) {
    if (token_has_value(&t, i)) {
      if (n + 1 >= max) raise_parse_error(1123, "引数の数不正 '%s'", text_snippet(text, 120));
      out[n++] = retain ? value_retain(t.values[i]) : t.values[i];
    } else if (t.codes[i] != code_operand && t.codes[i] != op_comma_op) {
      raise_bad_format(text);
    }
  }
  *count = n;
  return p;
}

}  // namespace zolk

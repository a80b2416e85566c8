// Comparison and equality, logical not, the integer bitwise and shift
// operators, typeof and instanceof.
#include "engine/comparison.h"

#include <cstdlib>
#include <cstring>

#include "engine/arithmetic.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"

namespace zolk {

namespace {

// Evaluates the operators that compare, test or bit-combine values, each taking an expression node
// and giving a value handle. The entries in ops evaluate their operands and mostly lean on shared
// helpers that receive a comparator or an integer operation as a parameter. Operand values are
// used up on the way: the helper that settles a result also discards them or reuses a temporary's
// cell for it, so they must not be touched afterwards. Truth results are the constants h_true and
// h_false, which lets a negated operator just swap them. integer_comparison and integer_compare
// stand apart, answering with a plain 1, 0 or -1 and creating no value.
constexpr value_handle truth(bool b) { return b ? h_true : h_false; }
constexpr value_handle inverse(value_handle b) { return b == h_true ? h_false : h_true; }

// A string compared with a number: its first 511 bytes without blanks and
// TABs at both ends must be a number as a whole.
bool string_number(value_handle s, double* out) {
  uint32_t length;
  const char* text = string_text(s, &length);
  char copy[512];
  // The clip leaves room for the terminator in copy and comes before trimming, so blanks are
  // looked for at the end of the clipped text.
  if (length > 511) length = 511;
  uint32_t start = 0;
  while (start < length && (text[start] == ' ' || text[start] == '\t')) start++;
  while (length > start && (text[length - 1] == ' ' || text[length - 1] == '\t')) length--;
  std::memcpy(copy, text + start, length - start);
  copy[length - start] = '\0';
  char* end;
  *out = std::strtod(copy, &end);
  // The first test rejects a text with no number, such as an empty or all-blank one; the second
  // rejects leftovers, so " 12 " gives 12 but "12px" fails.
  return end != copy && *end == '\0';
}

int compare_text(const char* a, const char* b) {
  return std::strcmp(a, b);  // unsigned bytes, a prefix is smaller
}

// The kinds choose the comparison: 10 against "9" is numeric, so 10 is greater, while "10" against
// "9" is textual, so "10" is smaller. Neither operand is discarded here; that is left to
// compare_values.
value_handle compare_kinds(value_handle left, value_handle right, num_comparator num,
                           str_comparator str) {
  value_kind l = kind_of(left);
  value_kind r = kind_of(right);
  if (l == value_kind::name && r == value_kind::name)
    return truth((left & handle_mask) == (right & handle_mask));
  if (is_number_kind(l) && is_number_kind(r)) return truth(num(number_value(left), number_value(right)));
  if (is_number_kind(l) && r == value_kind::string) {
    double d;
    // A string that is no number makes the result false under every comparator, and d is read only
    // after string_number has succeeded.
    return truth(string_number(right, &d) && num(number_value(left), d));
  }
  if (l == value_kind::string && is_number_kind(r)) {
    double d;
    // The string stays the left argument of num, since swapping the sides would reverse an
    // ordering such as "3" < 5.
    return truth(string_number(left, &d) && num(d, number_value(right)));
  }
  if (l == value_kind::string && r == value_kind::string)
    return truth(str(string_text(left, nullptr), string_text(right, nullptr)));
  // Remaining pairs, such as two arrays or a hash and a number, are matched by identity, not by
  // content; num and str are not called.
  return truth((left & handle_mask) == (right & handle_mask));
}

void discard_both(value_handle left, value_handle right) {
  value_discard(left);
  // One handle may stand on both sides, as in x == x; a second discard could then reach a cell the
  // first has already released.
  if (right != left) value_discard(right);
}

[[noreturn]] void raise_not_integer(uint32_t code) {
  raise_eval_error(code, "オペランド不正(非整数)");
}

// Two numbers are compared at once (an integer is exact as a double); any
// other pair goes through compare_values.
template <num_comparator num, str_comparator str>
value_handle compare_operands(op_node* node) {
  const uint32_t* operands = node_operands(node);
  value_handle a = operands[0];
  value_handle b = operands[1];
  value_handle left = eval_value(a);
  // Evaluating the second operand can run script code, so the first value is kept alive meanwhile.
  value_handle right = eval_keeping(left, b);
  value_kind l = kind_of(left);
  value_kind r = kind_of(right);
  bool result;
  if (l == value_kind::integer && r == value_kind::integer)
    result = num(integer_value(left), integer_value(right));
  else if (is_number_kind(l) && is_number_kind(r))
    result = num(number_value(left), number_value(right));
  else
    return compare_values(left, right, num, str);
  // The question is put to the operand, not to its value: one that cannot yield a temporary leaves
  // nothing to discard.
  if (may_give_temporary(a)) value_discard(left);
  if (may_give_temporary(b) && right != left) value_discard(right);
  return truth(result);
}

value_handle strict_operands(op_node* node) {
  value_handle left = eval_value(node_operands(node)[0]);
  value_handle right = eval_keeping(left, node_operands(node)[1]);
  return strict_equals(left, right);
}

// The text is a literal or an atom's text, so the caller has nothing to free. A hash with a class
// atom reports that class's name; null, arrays and other kinds not listed report "object".
const char* typeof_text(value_handle v) {
  switch (kind_of(v)) {
    case value_kind::name:
      if (v == h_undefined) return "undefined";
      if (v == h_true || v == h_false) return "boolean";
      if (v == h_null) return "object";
      return "symbol";
    case value_kind::integer:
    case value_kind::float_:
      return "number";
    case value_kind::string:
      return "string";
    case value_kind::function:
      return "function";
    case value_kind::hash: {
      name_atom class_atom = cell_as<hash_cell>(v)->class_atom;
      return class_atom != 0 ? atom_text(class_atom) : "object";
    }
    default:
      return "object";
  }
}

// Built-in names test the value's kind, any other name the hash's own class atom. A hash of class
// Foo therefore matches Foo, Hash and Object, and no further class is searched.
bool is_instance(value_handle v, name_atom class_atom) {
  value_kind k = kind_of(v);
  switch (class_atom) {
    case atom_Object:
      return true;
    case atom_Number:
      return is_number_kind(k);
    case atom_Connection:
      return k == value_kind::connection;
    case atom_Date:
      return k == value_kind::date;
    case atom_RegExp:
      return k == value_kind::regexp;
    case atom_String:
      return k == value_kind::string;
    case atom_Array:
      return k == value_kind::array || k == value_kind::assoc;
    case atom_Hash:
      return k == value_kind::hash;
    case atom_Function:
      return k == value_kind::function;
    default:
      return k == value_kind::hash && cell_as<hash_cell>(v)->class_atom == class_atom;
  }
}

}  // namespace

// Each relation is written out instead of negating its opposite: with a NaN all five are false,
// whereas !(a > b) would be true.
int cmp_num_le(double a, double b) { return a <= b; }
int cmp_num_lt(double a, double b) { return a < b; }
int cmp_num_ge(double a, double b) { return a >= b; }
int cmp_num_gt(double a, double b) { return a > b; }
int cmp_num_eq(double a, double b) { return a == b; }
int cmp_str_le(const char* a, const char* b) { return compare_text(a, b) <= 0; }
int cmp_str_lt(const char* a, const char* b) { return compare_text(a, b) < 0; }
int cmp_str_ge(const char* a, const char* b) { return compare_text(a, b) >= 0; }
int cmp_str_gt(const char* a, const char* b) { return compare_text(a, b) > 0; }
int cmp_str_eq(const char* a, const char* b) { return compare_text(a, b) == 0; }

value_handle compare_values(value_handle left, value_handle right, num_comparator num,
                            str_comparator str) {
  // The comparison must finish before the discard, because string texts are read straight from the
  // operands' cells.
  value_handle result = compare_kinds(left, right, num, str);
  discard_both(left, right);
  return result;
}

value_handle strict_equals(value_handle left, value_handle right) {
  value_kind l = kind_of(left);
  value_kind r = kind_of(right);
  bool equal;
  if (l == value_kind::integer && r == value_kind::integer) {
    equal = integer_value(left) == integer_value(right);
  } else if (l == value_kind::float_ && r == value_kind::float_) {
    equal = float_value(left) == float_value(right);  // NaN never equal
  } else if (l == value_kind::string && r == value_kind::string) {
    uint32_t a_length;
    uint32_t b_length;
    const char* a = string_text(left, &a_length);
    const char* b = string_text(right, &b_length);
    // Lengths are compared first and zero bytes count as content, unlike strcmp, which stops at
    // the first one.
    equal = a_length == b_length && std::memcmp(a, b, a_length) == 0;
  } else {
    equal = left == right && left != h_nan;  // the constant NaN equals nothing
  }
  discard_both(left, right);
  return truth(equal);
}

namespace {

// The value of a variable or integer operand; `undefined` for other kinds
// of operand, which are not read.
value_handle plain_integer_operand(value_handle operand) {
  if (kind_of(operand) == value_kind::integer) return operand;
  // Another kind of operand, such as a nested operation, would have to be evaluated, so it is
  // turned away.
  if (kind_of(operand) != value_kind::name) return h_undefined;
  // Names up to h_nan are constants that stand for themselves; those above are variables to look
  // up.
  return (operand & handle_mask) <= h_nan ? operand : var_lookup(operand);
}

// a | 0 and the like: a second operand that is an integer literal runs no
// code, so the first value needs no keeping; a temporary takes the result.
value_handle int_literal_op(op_node* node, int_operation operation) {
  value_handle v = eval_value(node_operands(node)[0]);
  if (kind_of(v) != value_kind::integer) raise_not_integer(2257);
  int32_t result = operation(integer_value(v), integer_value(node_operands(node)[1]));
  // Only a spare cell may be overwritten. With x holding 6, x | 1 must create a new 7, or x itself
  // would change.
  if (!is_spare(v, value_kind::integer)) return integer_create(result);
  cell_as<integer_cell>(v)->value = result;
  return v;
}

}  // namespace

// Gives 1 or 0 when both operands are integer literals or variables holding integers, and -1 when
// no answer can be had this way.
int integer_comparison(const op_node* node) {
  if (node->count != 2 || node->opcode < op_eq || node->opcode > op_lt) return -1;
  value_handle left = plain_integer_operand(node->operand1);
  if (kind_of(left) != value_kind::integer) return -1;
  value_handle right = plain_integer_operand(node->operand2);
  if (kind_of(right) != value_kind::integer) return -1;
  return integer_compare(node->opcode, integer_value(left), integer_value(right));
}

int integer_compare(uint8_t opcode, int32_t a, int32_t b) {
  switch (opcode) {
    case op_eq:
      return a == b;
    case op_ne:
      return a != b;
    case op_ge:
      return a >= b;
    case op_gt:
      return a > b;
    case op_le:
      return a <= b;
    case op_lt:
      return a < b;
    default:
      return -1;  // === and !==
  }
}

int32_t int_and(int32_t a, int32_t b) { return a & b; }
int32_t int_or(int32_t a, int32_t b) { return a | b; }
int32_t int_xor(int32_t a, int32_t b) { return a ^ b; }
// Shifts work on the unsigned bits, so no count or sign is undefined.
int32_t int_shl(int32_t value, int32_t count) {
  // Only the low five bits of the count are used: 1 shifted by 33 gives 2.
  return static_cast<int32_t>(static_cast<uint32_t>(value) << (count & 31));
}
int32_t int_sar(int32_t value, int32_t count) {
  uint32_t bits = static_cast<uint32_t>(value) >> (count & 31);
  // The unsigned shift brought in zeros, so a negative value gets its sign bits back: -8 by 1
  // gives 0x7FFFFFFC, and setting the top bit makes it -4.
  if (value < 0 && (count & 31) != 0) bits |= ~(0xFFFFFFFFu >> (count & 31));
  return static_cast<int32_t>(bits);
}
// Shifts by one first and by count - 1 after, so a count of 32 gives 0 rather than the value
// unchanged. The count must be at least 1: with 0 the second step would shift by 31.
int32_t int_shr(int32_t value, int32_t count) {
  uint32_t bits = static_cast<uint32_t>(value) >> 1;
  return static_cast<int32_t>(bits >> ((count - 1) & 31));
}

// Folds two or more operands from left to right: 12 & 10 & 7 goes through 8 to 0. Error 2257 marks
// a bad first operand, 2260 a later one.
value_handle int_binary_op(op_node* node, int_operation operation) {
  uint32_t n = node_operand_count(node);
  if (n == 2 && kind_of(node_operands(node)[1]) == value_kind::integer) return int_literal_op(node, operation);
  spare_cell spare;  // a temporary operand's cell takes the result
  value_handle v = eval_value(node_operands(node)[0]);
  if (kind_of(v) != value_kind::integer) raise_not_integer(2257);
  int32_t accumulator = integer_value(v);
  // The number is already in accumulator, so the cell can be given up before the next operand runs
  // code.
  spare.offer(v);
  for (uint32_t i = 1; i < n; i++) {
    v = eval_value(node_operands(node)[i]);
    if (kind_of(v) != value_kind::integer) raise_not_integer(2260);
    accumulator = operation(accumulator, integer_value(v));
    spare.offer(v);
  }
  return spare.finish_integer(accumulator);
}

value_handle int_shift_op(op_node* node, int_operation operation) {
  value_handle v = eval_value(node_operands(node)[0]);
  if (kind_of(v) != value_kind::integer) raise_not_integer(2265);
  value_handle c = eval_keeping(v, node_operands(node)[1]);
  if (kind_of(c) != value_kind::integer) raise_not_integer(2270);
  int32_t count = integer_value(c);
  // The count is copied out first, since its cell may be gone after this.
  value_discard(c);
  if (count < 0) raise_eval_error(2275, "シフト数不正");
  // Besides saving a new cell, this return keeps a zero count away from int_shr, which cannot
  // handle it.
  if (count == 0) return v;
  int32_t result = operation(integer_value(v), count);
  value_discard(v);
  return integer_create(result);
}

namespace ops {

value_handle op_eq(op_node* node) { return compare_operands<cmp_num_eq, cmp_str_eq>(node); }
// As the inverse of ==, this is true for pairs that cannot be matched, such as 5 != "abc".
value_handle op_ne(op_node* node) { return inverse(compare_operands<cmp_num_eq, cmp_str_eq>(node)); }
value_handle op_ge(op_node* node) { return compare_operands<cmp_num_ge, cmp_str_ge>(node); }
value_handle op_gt(op_node* node) { return compare_operands<cmp_num_gt, cmp_str_gt>(node); }
value_handle op_le(op_node* node) { return compare_operands<cmp_num_le, cmp_str_le>(node); }
value_handle op_lt(op_node* node) { return compare_operands<cmp_num_lt, cmp_str_lt>(node); }
value_handle op_strict_eq(op_node* node) { return strict_operands(node); }
value_handle op_strict_ne(op_node* node) { return inverse(strict_operands(node)); }

value_handle op_not(op_node* node) { return truth(!eval_truthy(node_operands(node)[0])); }

value_handle op_bitand(op_node* node) { return int_binary_op(node, int_and); }
value_handle op_bitor(op_node* node) { return int_binary_op(node, int_or); }
value_handle op_bitxor(op_node* node) { return int_binary_op(node, int_xor); }
value_handle op_shl(op_node* node) { return int_shift_op(node, int_shl); }
value_handle op_sar(op_node* node) { return int_shift_op(node, int_sar); }
value_handle op_shr(op_node* node) { return int_shift_op(node, int_shr); }

value_handle op_bitnot(op_node* node) {
  value_handle v = eval_value(node_operands(node)[0]);
  if (kind_of(v) != value_kind::integer) raise_not_integer(2280);
  auto* cell = cell_as<integer_cell>(v);
  if (value_count(v) == 0) {  // a temporary nobody else sees
    cell->value = ~cell->value;
    return v;
  }
  // Something still holds this cell, so the result needs its own: with x at 5, ~x gives -6 and x
  // stays 5.
  return integer_create(~cell->value);
}

value_handle op_typeof(op_node* node) {
  value_handle v = eval_value(node_operands(node)[0]);
  const char* text = typeof_text(v);  // atom texts outlive the value
  value_discard(v);
  return string_create(text, static_cast<uint32_t>(std::strlen(text)));
}

value_handle op_instanceof(op_node* node) {
  value_handle v = eval_value(node_operands(node)[0]);
  // The right side is not evaluated: the name in the node is itself the class atom, so a variable
  // of that name has no effect.
  bool match = is_instance(v, node_operands(node)[1] & handle_mask);
  value_discard(v);
  return truth(match);
}

}  // namespace ops

}  // namespace zolk

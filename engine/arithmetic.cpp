// The arithmetic operators: + over numbers and texts, and the numeric fold
// of -, *, /, %, **.
#include "engine/arithmetic.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "platform/math_library.h"

namespace zolk {

namespace {

[[noreturn]] void raise_add_kind() { raise_eval_error(2240, "データの型不正(+)"); }

// The text of a number or name for a concatenation; `scratch` holds it when
// it has to be made.
const char* piece_text(value_handle v, char* scratch, uint32_t* length) {
  switch (kind_of(v)) {
    case value_kind::name: {
      const char* text = atom_text(v & handle_mask);
      *length = static_cast<uint32_t>(std::strlen(text));
      return text;
    }
    case value_kind::integer:
      *length = integer_text(integer_value(v), scratch);
      return scratch;
    case value_kind::float_:
      *length = float_text(float_value(v), scratch);
      return scratch;
    case value_kind::string:
      return string_text(v, length);
    default:
      raise_add_kind();
  }
}

// The left operand's cell is preferred, then the right one's; 0 means neither is a spare.
// Overwriting is allowed only because is_spare has checked that nobody holds the cell.
value_handle integer_into(value_handle a, value_handle b, int32_t value) {
  value_handle into = is_spare(a, value_kind::integer) ? a : is_spare(b, value_kind::integer) ? b : 0;
  if (into == 0) return integer_create(value);
  cell_as<integer_cell>(into)->value = value;
  return into;
}

value_handle float_into(value_handle a, value_handle b, double value) {
  value_handle into = is_spare(a, value_kind::float_) ? a : is_spare(b, value_kind::float_) ? b : 0;
  if (into == 0) return float_create(value);
  cell_as<float_cell>(into)->value = value;
  return into;
}

// The sum of two values, written into one of them when it is a spare
// temporary; the other one, and a replaced one, are discarded.
value_handle add_consuming(value_handle left, value_handle right) {
  value_kind l = kind_of(left);
  value_kind r = kind_of(right);
  value_handle sum;
  if (l == value_kind::integer && r == value_kind::integer) {
    // Added as unsigned because signed overflow is undefined: 2147483647 + 1 wraps to -2147483648.
    uint32_t bits = static_cast<uint32_t>(integer_value(left)) + static_cast<uint32_t>(integer_value(right));
    sum = integer_into(left, right, static_cast<int32_t>(bits));
  } else if (is_number_kind(l) && is_number_kind(r)) {
    // For temporaries 1 and 0.5 the left cell is an integer and cannot take the result, so 1.5
    // goes into the right cell and the left one is discarded below.
    sum = float_into(left, right, number_value(left) + number_value(right));
  } else {
    sum = add_other_values(left, right);
  }
  // The sum may be one of the operands, which must then survive. The second test also keeps a
  // value that stands on both sides from being discarded twice.
  if (left != sum) value_discard(left);
  if (right != sum && right != left) value_discard(right);
  return sum;
}

}  // namespace

value_handle add_other_values(value_handle left, value_handle right) {
  value_kind l = kind_of(left);
  value_kind r = kind_of(right);
  // Reached through add_values for an integer with a float; add_consuming has already dealt with
  // number pairs.
  if (is_number_kind(l) && is_number_kind(r)) return float_create(number_value(left) + number_value(right));
  // Texts: a string on either side, or two names; never a name with a number.
  bool texts = l == value_kind::string || r == value_kind::string ||
               (l == value_kind::name && r == value_kind::name);
  if (!texts) raise_add_kind();
  char left_scratch[float_text_size];
  char right_scratch[float_text_size];
  uint32_t left_length;
  uint32_t right_length;
  const char* a = piece_text(left, left_scratch, &left_length);
  const char* b = piece_text(right, right_scratch, &right_length);
  return string_create_joined(a, left_length, b, right_length);
}

double value_to_double(value_handle value, int32_t* float_count) {
  switch (kind_of(value)) {
    case value_kind::integer:
      return integer_value(value);
    case value_kind::float_:
      ++*float_count;
      return float_value(value);
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(value, &length);
      char* end;
      double d = std::strtod(text, &end);
      // The whole string must be a number: for "12px" strtod stops after two characters and 2305
      // is raised.
      if (end != text + length) raise_eval_error(2305, "オペランド不正(非数値)");
      // Only a '.' marks a string as a float, and it counts once. "1.0" makes the result a float,
      // while "1e3" is read as 1000 and leaves it an integer.
      for (uint32_t i = 0; i < length; i++)
        if (text[i] == '.') {
          ++*float_count;
          break;
        }
      return d;
    }
    default:
      raise_eval_error(2310, "オペランド不正(非数値)");
  }
}

double num_sub(double a, double b) { return a - b; }
double num_mul(double a, double b) { return a * b; }
double num_div(double a, double b) {
  if (b == 0) raise_eval_error(2330, "オペレーション不正(０割)");
  return a / b;
}
// -7 % 3 gives -7 - (-3 * 3) = 2, and 7 % -3 gives -2. A zero divisor is not refused as in
// num_div: the result is NaN, which becomes -2147483648 when the operands were integers.
double num_mod(double a, double b) { return a - std::floor(a / b) * b; }
double num_pow(double a, double b) { return math_power(a, b); }

int32_t double_to_int32(double value) {
  double t = std::trunc(value);
  // Tested before the cast, since converting an out-of-range double is undefined. The negated form
  // catches NaN, for which both comparisons are false.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return INT32_MIN;  // NaN too
  return static_cast<int32_t>(t);
}

// The node must have at least one operand. The fold stays in doubles and is converted once at the
// end, so 2000000000 - -2000000000 - 2000000000 passes through 4000000000 and still gives
// 2000000000.
value_handle arith_nary(op_node* node, num_operation operation) {
  uint32_t n = node_operand_count(node);
  int32_t float_count = 0;
  spare_cell spare;
  value_handle v = eval_value(node_operands(node)[0]);
  double accumulator = value_to_double(v, &float_count);
  // The number is read out first, because offer may discard v. A kept temporary is freed by the
  // destructor of spare if a later operand raises.
  spare.offer(v);
  for (uint32_t i = 1; i < n; i++) {
    v = eval_value(node_operands(node)[i]);
    double operand = value_to_double(v, &float_count);
    spare.offer(v);
    accumulator = operation(accumulator, operand);
  }
  // One float operand anywhere decides the kind: 7 / 2 is truncated to 3, 7 / 2.0 gives 3.5.
  if (float_count > 0) return spare.finish_float(accumulator);
  return spare.finish_integer(double_to_int32(accumulator));
}

namespace ops {

// Pairs are added from left to right and each pair picks its own meaning: 1 + 2 + "a" gives "3a",
// but "a" + 1 + 2 gives "a12". A single operand is returned as evaluated.
value_handle op_add(op_node* node) {
  uint32_t n = node_operand_count(node);
  value_handle sum = eval_value(node_operands(node)[0]);
  for (uint32_t i = 1; i < n; i++) {
    // The sum so far has to outlast the evaluation of the next operand, so it is passed to
    // eval_keeping; add_consuming then takes over both values.
    sum = add_consuming(sum, eval_keeping(sum, node_operands(node)[i]));
  }
  return sum;
}

// Unlike op_add, these operators turn strings into numbers: "5" - 2 is the integer 3, where +
// would join them to "52".
value_handle op_sub(op_node* node) { return arith_nary(node, num_sub); }
value_handle op_mul(op_node* node) { return arith_nary(node, num_mul); }
value_handle op_div(op_node* node) { return arith_nary(node, num_div); }
value_handle op_mod(op_node* node) { return arith_nary(node, num_mod); }
value_handle op_pow(op_node* node) { return arith_nary(node, num_pow); }

}  // namespace ops

}  // namespace zolk

// The arithmetic operators: + (numbers and texts), -, *, /, %, **.
//
// A result is an integer exactly when every operand was an integer. + wraps
// at 32 bits; the other operators fold in doubles and give -2147483648 for an
// integer result outside the 32-bit range (or NaN).
#pragma once

#include <cstdint>

#include "engine/scalars.h"
#include "engine/value_cells.h"

namespace zolk {

// add_values for every pair but two integers or two floats.
value_handle add_other_values(value_handle left, value_handle right);

// The sum or concatenation of two values (a new temporary); 2240 for kinds
// that + does not take. The inputs are not discarded.
inline value_handle add_values(value_handle left, value_handle right) {
  value_kind l = kind_of(left);
  value_kind r = kind_of(right);
  if (l == value_kind::integer && r == value_kind::integer) {
    // The 32-bit two's-complement sum, computed without signed overflow.
    uint32_t sum = static_cast<uint32_t>(integer_value(left)) + static_cast<uint32_t>(integer_value(right));
    return integer_create(static_cast<int32_t>(sum));
  }
  if (l == value_kind::float_ && r == value_kind::float_) return float_create(float_value(left) + float_value(right));
  return add_other_values(left, right);
}

// x += y and x++ on a variable whose value has no other holder: the result
// is written into that value's own cell when it keeps the value's kind (an
// integer sum of integers, any sum on a float that holds a number). False
// when the result needs a new cell. Only for a value nothing else holds or
// looks at: the variable alone holds it and no operation in progress has
// read it.
inline bool add_in_place(value_handle sole, value_handle right) {
  value_kind r = kind_of(right);
  if (kind_of(sole) == value_kind::integer) {
    if (r != value_kind::integer) return false;
    auto* cell = cell_as<integer_cell>(sole);
    cell->value = static_cast<int32_t>(static_cast<uint32_t>(cell->value) + static_cast<uint32_t>(integer_value(right)));
    return true;
  }
  auto* cell = cell_as<float_cell>(sole);
  if (kind_of(sole) != value_kind::float_ || cell->subtype != float_number) return false;
  if (r == value_kind::float_)
    cell->value += float_value(right);
  else if (r == value_kind::integer)
    cell->value += integer_value(right);
  else
    return false;
  return true;
}

inline bool step_in_place(value_handle sole, int32_t delta) {
  if (kind_of(sole) == value_kind::integer) {
    auto* cell = cell_as<integer_cell>(sole);
    cell->value = static_cast<int32_t>(static_cast<uint32_t>(cell->value) + static_cast<uint32_t>(delta));
    return true;
  }
  auto* cell = cell_as<float_cell>(sole);
  if (kind_of(sole) != value_kind::float_ || cell->subtype != float_number) return false;
  cell->value += delta;
  return true;
}

// Whether v is a temporary integer, or a temporary float holding a number:
// nobody else sees it, so a result of its kind may be written into it
// instead of a new cell.
inline bool is_spare(value_handle v, value_kind kind) {
  if (kind_of(v) != kind || (cell_ptr(v)->header >> 4) != 0) return false;
  return kind == value_kind::integer || cell_as<float_cell>(v)->subtype == float_number;
}

// A temporary kept for the result of a fold, discarded if the fold raises.
class spare_cell {
 public:
  spare_cell() = default;
  ~spare_cell() { value_discard(value_); }
  spare_cell(const spare_cell&) = delete;
  spare_cell& operator=(const spare_cell&) = delete;

  // Keeps v when it may take the result and nothing is kept yet; else
  // discards it.
  void offer(value_handle v) {
    if (value_ == h_undefined && (is_spare(v, value_kind::integer) || is_spare(v, value_kind::float_)))
      value_ = v;
    else
      value_discard(v);
  }
  value_handle finish_integer(int32_t value) { return finish(value_kind::integer, value, 0); }
  value_handle finish_float(double value) { return finish(value_kind::float_, 0, value); }

 private:
  value_handle finish(value_kind kind, int32_t i, double d) {
    value_handle v = value_;
    value_ = h_undefined;
    if (kind_of(v) != kind) {
      value_discard(v);
      return kind == value_kind::integer ? integer_create(i) : float_create(d);
    }
    if (kind == value_kind::integer)
      cell_as<integer_cell>(v)->value = i;
    else
      cell_as<float_cell>(v)->value = d;
    return v;
  }

  value_handle value_ = h_undefined;
};

// A number for the numeric operators: integers and floats as they are,
// strings converted wholly (2305 otherwise), other kinds 2310. A float, or a
// string containing '.', adds 1 to *float_count.
double value_to_double(value_handle value, int32_t* float_count);

using num_operation = double (*)(double, double);
double num_sub(double a, double b);
double num_mul(double a, double b);
double num_div(double a, double b);  // 2330 for a zero divisor
double num_mod(double a, double b);  // floored: the sign follows the divisor
double num_pow(double a, double b);

// A double as the integer result of integer operands: truncated toward zero;
// NaN and values outside the 32-bit range give -2147483648.
int32_t double_to_int32(double value);


// The common fold of -, *, /, %, **: operands from left to right.
value_handle arith_nary(op_node* node, num_operation operation);

namespace ops {
value_handle op_add(op_node* node);
value_handle op_sub(op_node* node);
value_handle op_mul(op_node* node);
value_handle op_div(op_node* node);
value_handle op_mod(op_node* node);
value_handle op_pow(op_node* node);
}  // namespace ops

}  // namespace zolk

// The arithmetic operators: + (numbers and texts), -, *, /, %, **.
//
// A result is an integer exactly when every operand was an integer. + wraps
// at 32 bits; the other operators fold in doubles and give -2147483648 for an
// integer result outside the 32-bit range (or NaN).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// The sum or concatenation of two values (a new temporary); 2240 for kinds
// that + does not take. The inputs are not discarded.
value_handle add_values(value_handle left, value_handle right);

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
value_handle op_add(op_node* node);  // 118
value_handle op_sub(op_node* node);  // 119
value_handle op_mul(op_node* node);  // 120
value_handle op_div(op_node* node);  // 121
value_handle op_mod(op_node* node);  // 122
value_handle op_pow(op_node* node);  // 161
}  // namespace ops

}  // namespace zolk

// Comparison and equality, logical not, the integer bitwise and shift
// operators, typeof and instanceof. Boolean results are the constants 1
// (true) and 2 (false).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

using num_comparator = int (*)(double, double);
using str_comparator = int (*)(const char*, const char*);

// Number comparators (a NaN makes each false) and text comparators (bytes
// compared unsigned, a prefix is smaller).
int cmp_num_le(double a, double b);
int cmp_num_lt(double a, double b);
int cmp_num_ge(double a, double b);
int cmp_num_gt(double a, double b);
int cmp_num_eq(double a, double b);
int cmp_str_le(const char* a, const char* b);
int cmp_str_lt(const char* a, const char* b);
int cmp_str_ge(const char* a, const char* b);
int cmp_str_gt(const char* a, const char* b);
int cmp_str_eq(const char* a, const char* b);

// 1 or 2; both values are discarded.
value_handle compare_values(value_handle left, value_handle right, num_comparator num,
                            str_comparator str);
value_handle strict_equals(value_handle left, value_handle right);

// The truth (1 or 0) of a comparison node (<, <=, >, >=, ==, !=) whose two
// operands are variables or integer literals, both giving integers, as its
// handler finds it; -1 for any other node or values (the handler then reads
// the variables again, which changes nothing).
int integer_comparison(const op_node* node);
// a OP b for the opcodes above; -1 for any other opcode.
int integer_compare(uint8_t opcode, int32_t a, int32_t b);

using int_operation = int32_t (*)(int32_t, int32_t);
int32_t int_and(int32_t a, int32_t b);
int32_t int_or(int32_t a, int32_t b);
int32_t int_xor(int32_t a, int32_t b);
int32_t int_shl(int32_t value, int32_t count);
int32_t int_sar(int32_t value, int32_t count);
int32_t int_shr(int32_t value, int32_t count);

value_handle int_binary_op(op_node* node, int_operation operation);
value_handle int_shift_op(op_node* node, int_operation operation);

namespace ops {
value_handle op_eq(op_node* node);
value_handle op_strict_eq(op_node* node);
value_handle op_ne(op_node* node);
value_handle op_strict_ne(op_node* node);
value_handle op_ge(op_node* node);
value_handle op_gt(op_node* node);
value_handle op_le(op_node* node);
value_handle op_lt(op_node* node);
value_handle op_not(op_node* node);
value_handle op_bitand(op_node* node);
value_handle op_bitor(op_node* node);
value_handle op_bitxor(op_node* node);
value_handle op_bitnot(op_node* node);
value_handle op_shl(op_node* node);
value_handle op_sar(op_node* node);
value_handle op_shr(op_node* node);
value_handle op_typeof(op_node* node);
value_handle op_instanceof(op_node* node);
}  // namespace ops

}  // namespace zolk

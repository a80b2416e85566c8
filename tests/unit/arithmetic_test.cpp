// The arithmetic operators: every pair of kinds of +, the numeric fold and
// its 32-bit edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/arithmetic.h"
#include "engine/scalars.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using zolk::testing_harness::run;

namespace {

// Strings are quoted in the expected text so that a row fixes the kind as well as the digits: "12"
// stands for an Integer, "\"x12\"" for a String.
struct script_case {
  const char* script;
  const char* expected;  // the value's text, strings quoted, or "ERROR <code>"
};

// Both tables run through this fixture, one test a row, each on a freshly reset engine, so a row
// that ends in an error leaves nothing behind for the next.
class Arithmetic : public ::testing::TestWithParam<script_case> {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }
};

TEST_P(Arithmetic, GivesTheValue) {
  EXPECT_EQ(run(GetParam().script), GetParam().expected) << GetParam().script;
}

// Rows and columns of add_values: name or constant, integer, float, string,
// and the kinds + refuses.
const script_case add_cases[] = {
    {"true + null", "\"truenull\""},
    {"null + 1", "ERROR 2240"},
    {"true + 1.5", "ERROR 2240"},
    {"true + 'x'", "\"truex\""},
    {"1 + null", "ERROR 2240"},
    {"1 + 2", "3"},
    {"1 + 2.5", "3.5"},
    {"1 + 'a'", "\"1a\""},
    {"1.5 + true", "ERROR 2240"},
    {"2.5 + 1", "3.5"},
    {"1.25 + 1.25", "2.5"},
    {"1.5 + 'x'", "\"1.5x\""},
    {"2.0 + ''", "\"2.0\""},
    {"'x' + null", "\"xnull\""},
    {"'a' + 1", "\"a1\""},
    {"'a' + 0.5", "\"a0.5\""},
    {"'a' + 'b'", "\"ab\""},
    {"'' + ''", "\"\""},
    {"[1] + 1", "ERROR 2240"},
    {"'x' + [1]", "ERROR 2240"},
    {"h = {a: 1}; h + 'x'", "ERROR 2240"},
    {"'x' + 1 + 2", "\"x12\""},
    {"1 + 2 + 'x'", "\"3x\""},
    {"2147483647 + 1", "-2147483648"},
    {"-2147483648 + -1", "2147483647"},
    {"1000000.0 + ''", "\"1000000.0\""},
};
// + works from left to right: 'x' + 1 + 2 joins to "x1", then "x12", while 1 + 2 + 'x' adds first.
// Integer sums wrap around, unlike the other operators: -2147483648 + -1 is 2147483647.
INSTANTIATE_TEST_SUITE_P(Add, Arithmetic, ::testing::ValuesIn(add_cases));

// Results outside 32 bits become -2147483648 instead of wrapping: 65536 * 65536 would wrap to 0.
// Division truncates (-7 / 2 is -3), but % takes the sign of the divisor: -7 % 3 is -7 + 9 = 2.
const script_case numeric_cases[] = {
    {"10 - 2 - 3", "5"},
    {"'12' - 2", "10"},
    {"'7.0' / 2", "3.5"},
    {"'7' / 2", "3"},
    {"' 12' - 0", "12"},
    {"'12abc' - 2", "ERROR 2305"},
    {"'12 ' - 2", "ERROR 2305"},
    {"[1] - 1", "ERROR 2310"},
    {"1 - null", "ERROR 2310"},
    {"'1e3' - 0", "1000"},
    {"1 / 0", "ERROR 2330"},
    {"1.5 / 0.0", "ERROR 2330"},
    {"5 % 0", "-2147483648"},
    {"7 / 2", "3"},
    {"-7 / 2", "-3"},
    {"-7 % 3", "2"},
    {"7 % -3", "-2"},
    {"5.5 % 2", "1.5"},
    {"2 ** 10", "1024"},
    {"2 ** -1", "0"},
    {"2.0 ** -1", "0.5"},
    {"2 ** 31", "-2147483648"},
    {"2147483647 * 2", "-2147483648"},
    {"65536 * 65536", "-2147483648"},
    {"-2147483648 - 1", "-2147483648"},
    {"-2147483648 / -1", "-2147483648"},
    {"3 * 1.5", "4.5"},
    {"6 * 7", "42"},
};
INSTANTIATE_TEST_SUITE_P(Numeric, Arithmetic, ::testing::ValuesIn(numeric_cases));

class ArithmeticValues : public ::testing::Test {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }
};

// NaN equals nothing, itself included, so the result needs isnan. With two Integers the same
// operation gives -2147483648 instead.
TEST_F(ArithmeticValues, FloatModuloByZeroIsNaN) {
  value_handle v = testing_harness::run_value("5.5 % 0");
  ASSERT_EQ(kind_of(v), value_kind::float_);
  EXPECT_TRUE(std::isnan(float_value(v)));
}

TEST_F(ArithmeticValues, ResultKindFollowsTheOperands) {
  EXPECT_EQ(kind_of(testing_harness::run_value("4 / 2")), value_kind::integer);
  EXPECT_EQ(kind_of(testing_harness::run_value("4.0 / 2")), value_kind::float_);
  EXPECT_EQ(kind_of(testing_harness::run_value("'4.0' - 0")), value_kind::float_);
}

// The fraction is cut off before the range matters: 2147483647.9 still fits, 2147483648.0 does
// not.
TEST_F(ArithmeticValues, DoubleToInt32Edges) {
  EXPECT_EQ(double_to_int32(2147483647.9), 2147483647);
  EXPECT_EQ(double_to_int32(-2147483648.9), INT32_MIN);
  EXPECT_EQ(double_to_int32(2147483648.0), INT32_MIN);
  EXPECT_EQ(double_to_int32(-7.9), -7);
  EXPECT_EQ(double_to_int32(NAN), INT32_MIN);
  EXPECT_EQ(double_to_int32(INFINITY), INT32_MIN);
}

// The counter is added to, never reset, across the three calls. "1e3" does not count as a Float
// but "1.0" does, which is why '1e3' - 0 gives the Integer 1000.
TEST_F(ArithmeticValues, ValueToDoubleCountsFloats) {
  int32_t floats = 0;
  EXPECT_EQ(value_to_double(string_create("1e3", 3), &floats), 1000.0);
  EXPECT_EQ(floats, 0);
  EXPECT_EQ(value_to_double(string_create("1.0", 3), &floats), 1.0);
  EXPECT_EQ(floats, 1);
  EXPECT_EQ(value_to_double(float_create(2.5), &floats), 2.5);
  EXPECT_EQ(floats, 2);
}

// Lengths are passed explicitly because the zero byte would end a C string after "a".
TEST_F(ArithmeticValues, ConcatenationKeepsEmbeddedBytes) {
  value_handle v = add_values(string_create("a\0b", 3), string_create("c", 1));
  uint32_t length;
  const char* text = string_text(v, &length);
  EXPECT_EQ(std::string(text, length), std::string("a\0bc", 4));
  EXPECT_EQ(cell_as<string_cell>(v)->capacity, 12u);
}

}  // namespace

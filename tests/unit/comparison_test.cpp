// Comparison, strict equality, not, the bitwise and shift operators, typeof
// and instanceof.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/comparison.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using zolk::testing_harness::run;

namespace {

// Checks operators by running short scripts and comparing the text of their results. Tables of
// script_case rows feed one parameterized test, which resets the engine for each row, so a
// variable assigned in one row is unassigned in the next. A second fixture binds values from C++
// as globals and then runs scripts on them. A few tests skip the scripts and call the shift and
// comparison functions directly, to see the exact integer or whether operands were freed.
struct script_case {
  const char* script;
  const char* expected;
};

// One test body serves all the tables. A new row needs no further code, but a new table runs only
// once it has its own INSTANTIATE_TEST_SUITE_P line with a distinct prefix.
class Comparison : public ::testing::TestWithParam<script_case> {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }
};

TEST_P(Comparison, GivesTheValue) {
  EXPECT_EQ(run(GetParam().script), GetParam().expected) << GetParam().script;
}

// compare_values by pairs of kinds.
const script_case compare_cases[] = {
    // two names or constants: the same atom, whatever the operator
    {"null == null", "true"},
    {"null <= null", "true"},
    {"true >= true", "true"},
    {"undefined < undefined", "true"},
    {"true < false", "false"},
    {"null == undefined", "false"},
    {"NaN == NaN", "true"},
    // numbers
    {"1 == 1.0", "true"},
    {"2 < 2.5", "true"},
    {"2.5 > 2", "true"},
    {"3 >= 3", "true"},
    {"3 <= 2", "false"},
    {"1 != 2", "true"},
    {"(5.5 % 0) == (5.5 % 0)", "false"},
    {"(5.5 % 0) < 1", "false"},
    {"(5.5 % 0) >= 1", "false"},
    {"(5.5 % 0) != (5.5 % 0)", "true"},
    // a number and a string
    {"'1' == 1", "true"},
    {"' 2 ' == 2", "true"},
    {"'\t2\t' == 2", "true"},
    {"'10' > 9", "true"},
    {"1 < '2'", "true"},
    {"'abc' == 0", "false"},
    {"'abc' != 0", "true"},
    {"'abc' < 0", "false"},
    {"'abc' >= 0", "false"},
    {"'' == 0", "false"},
    // two strings
    {"'a' < 'b'", "true"},
    {"'B' < 'a'", "true"},
    {"'abc' < 'abd'", "true"},
    {"'ab' < 'abc'", "true"},
    {"'\xC3\xA9' > 'z'", "true"},
    {"'a' == 'a'", "true"},
    {"'a' != 'a'", "false"},
    // anything else: identities
    {"1 == true", "false"},
    {"[1] == [1]", "false"},
    {"x = [1]; x == x", "true"},
    {"h = {a: 1}; h == h", "true"},
    {"h = {a: 1}; h < h", "true"},
};
// Identical names or objects give true whatever the operator, so even h < h is true. NaN written
// in a script is such a name and equals itself, whereas the number computed by 5.5 % 0 does not.
// When a string does not read as a number, comparing it with one gives false for every operator
// tried except !=, and the empty string does not count as 0.
INSTANTIATE_TEST_SUITE_P(Compare, Comparison, ::testing::ValuesIn(compare_cases));

// No conversion takes place, and integers and floats are different kinds, so 1 === 1.0 is false
// although 1 == 1.0 is true. The name NaN is an exception to comparing by identity: it is == to
// itself but not ===.
const script_case strict_cases[] = {
    {"1 === 1", "true"},
    {"1 === 1.0", "false"},
    {"1.5 === 1.5", "true"},
    {"NaN === NaN", "false"},
    {"NaN !== NaN", "true"},
    {"(5.5 % 0) === (5.5 % 0)", "false"},
    {"'a' === 'a'", "true"},
    {"'a' === 'ab'", "false"},
    {"'1' === 1", "false"},
    {"null === null", "true"},
    {"null === undefined", "false"},
    {"[1] === [1]", "false"},
    {"x = [1]; x === x", "true"},
    {"1 !== 1", "false"},
};
INSTANTIATE_TEST_SUITE_P(Strict, Comparison, ::testing::ValuesIn(strict_cases));

// The operators && and || give true or false, not one of their operands, while ?: gives the chosen
// operand. An empty array counts as false, and the string '0' as true.
const script_case logical_cases[] = {
    {"!0", "true"},
    {"!''", "true"},
    {"!'0'", "false"},
    {"!null", "true"},
    {"![]", "true"},
    {"5 && 'ab'", "true"},
    {"5 && 0", "false"},
    {"0 || ''", "false"},
    {"0 || 'a' || x", "true"},
    {"1 ? 'a' : 'b'", "\"a\""},
    {"'' ? 'a' : 'b'", "\"b\""},
};
INSTANTIATE_TEST_SUITE_P(Logical, Comparison, ::testing::ValuesIn(logical_cases));

// Results are signed 32-bit integers, so -1 >>> 0 stays -1. A count above 32 wraps: 1 << 33 equals
// 1 << 1, which is 2. A count of exactly 32 makes >>> give 0, while -1 >> 32 keeps the sign and
// stays -1. Operands must be integers, with separate error numbers for the left one, the right one
// and a negative shift count.
const script_case bit_cases[] = {
    {"6 & 3", "2"},
    {"1 | 2 | 4", "7"},
    {"5 ^ 1 ^ 1", "5"},
    {"1.5 & 1", "ERROR 2257"},
    {"1 & '1'", "ERROR 2260"},
    {"'1' | 1", "ERROR 2257"},
    {"1 << 33", "2"},
    {"1 << 31", "-2147483648"},
    {"-8 >> 1", "-4"},
    {"-1 >> 31", "-1"},
    {"-1 >> 32", "-1"},
    {"-1 >>> 28", "15"},
    {"-1 >>> 1", "2147483647"},
    {"-1 >>> 0", "-1"},
    {"1 >>> 32", "0"},
    {"2 >>> 33", "1"},
    {"1 << -1", "ERROR 2275"},
    {"1.5 << 1", "ERROR 2265"},
    {"1 << 1.5", "ERROR 2270"},
    {"~5", "-6"},
    {"~-1", "0"},
    {"~1.5", "ERROR 2280"},
    {"x = 5; ~x; x", "5"},
};
INSTANTIATE_TEST_SUITE_P(Bits, Comparison, ::testing::ValuesIn(bit_cases));

// NaN reports symbol because it is a name, not a number. A variable that was never assigned gives
// undefined and raises no error.
const script_case typeof_cases[] = {
    {"typeof undefined", "\"undefined\""},
    {"typeof never_assigned", "\"undefined\""},
    {"typeof true", "\"boolean\""},
    {"typeof false", "\"boolean\""},
    {"typeof null", "\"object\""},
    {"typeof NaN", "\"symbol\""},
    {"typeof 1", "\"number\""},
    {"typeof 1.5", "\"number\""},
    {"typeof 'x'", "\"string\""},
    {"typeof [1]", "\"object\""},
    {"h = {a: 1}; typeof h", "\"object\""},
};
INSTANTIATE_TEST_SUITE_P(Typeof, Comparison, ::testing::ValuesIn(typeof_cases));

// Plain numbers and strings count as instances of Number and String. Object accepts even null and
// the unassigned x.
const script_case instanceof_cases[] = {
    {"[1] instanceof Array", "true"},
    {"1 instanceof Number", "true"},
    {"1.5 instanceof Number", "true"},
    {"x instanceof Object", "true"},
    {"'a' instanceof String", "true"},
    {"h = {a: 1}; h instanceof Hash", "true"},
    {"h = {a: 1}; h instanceof Array", "false"},
    {"[1] instanceof Hash", "false"},
    {"'a' instanceof Number", "false"},
    {"null instanceof Object", "true"},
    {"null instanceof Number", "false"},
    {"h = {a: 1}; h instanceof Point", "false"},
};
INSTANTIATE_TEST_SUITE_P(Instanceof, Comparison, ::testing::ValuesIn(instanceof_cases));

// Values the parser cannot make yet are bound as globals by hand.
class ComparisonValues : public ::testing::Test {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }
  // Adds a holder for the global before storing the value, so a freshly created temporary can be
  // passed in directly. The name has to be null-terminated, because its length is measured here.
  void bind(const char* name, value_handle v) {
    var_set(atom_intern_text(name, static_cast<uint32_t>(std::strlen(name))), value_retain(v));
  }
  // Makes an empty hash and tags it with a class name, the same field that new fills in for a
  // script function.
  value_handle instance_of_class(const char* class_name) {
    value_handle h = hash_create(nullptr, 0);
    cell_as<hash_cell>(h)->class_atom =
        atom_intern_text(class_name, static_cast<uint32_t>(std::strlen(class_name)));
    return h;
  }
};

// For a tagged hash typeof gives the class name instead of object. It is an instance of its own
// class, of Hash and of Object, but of no unrelated class.
TEST_F(ComparisonValues, ClassOfAHashMadeByNew) {
  bind("p", instance_of_class("Point"));
  EXPECT_EQ(run("typeof p"), "\"Point\"");
  EXPECT_EQ(run("p instanceof Point"), "true");
  EXPECT_EQ(run("p instanceof Hash"), "true");
  EXPECT_EQ(run("p instanceof Object"), "true");
  EXPECT_EQ(run("p instanceof Line"), "false");
}

TEST_F(ComparisonValues, AnErrorValueIsOnlyAnObject) {
  bind("e", error_create(error_code_number, "2032", 4, "message", 7));
  EXPECT_EQ(run("e instanceof Error"), "false");
  EXPECT_EQ(run("e instanceof Object"), "true");
  EXPECT_EQ(run("typeof e"), "\"object\"");
}

TEST_F(ComparisonValues, AVariableHoldingANameIsASymbol) {
  bind("s", atom_intern_text("some_name", 9));
  EXPECT_EQ(run("typeof s"), "\"symbol\"");
  EXPECT_EQ(run("s instanceof Object"), "true");
}

// The dates are allocated as bare cells, since only their identity matters: two separate cells
// differ, and one cell equals itself.
TEST_F(ComparisonValues, TwoDatesCompareAsIdentities) {
  value_handle a;
  value_handle b;
  cell_alloc(value_kind::date, &a, 0);
  cell_alloc(value_kind::date, &b, 0);
  bind("a", a);
  bind("b", b);
  EXPECT_EQ(run("a == b"), "false");
  EXPECT_EQ(run("a == a"), "true");
  EXPECT_EQ(run("a instanceof Date"), "true");
  EXPECT_EQ(run("typeof a"), "\"object\"");
}

TEST_F(ComparisonValues, BitnotChangesOnlyTemporaries) {
  // The test keeps its own hold on the integer in addition to the one bind takes. If ~ wrote its
  // result into the operand's cell, held would read -6 afterwards.
  value_handle held = value_retain(integer_create(5));
  bind("x", held);
  EXPECT_EQ(run("~x"), "-6");
  EXPECT_EQ(integer_value(held), 5);
}

// A logical shift by 32 gives 0, while 33 acts as a shift by 1 and gives 2147483647. The
// arithmetic shift rounds down, so -5 becomes -3 where a division by 2 would give -2.
TEST_F(ComparisonValues, ShiftOperations) {
  EXPECT_EQ(int_shr(-1, 32), 0);
  EXPECT_EQ(int_shr(-1, 33), 2147483647);
  EXPECT_EQ(int_sar(INT32_MIN, 31), -1);
  EXPECT_EQ(int_shl(-1, 31), INT32_MIN);
  EXPECT_EQ(int_sar(-5, 1), -3);
}

TEST_F(ComparisonValues, ComparisonDiscardsTemporaries) {
  value_handle a = string_create("a", 1);
  value_handle b = string_create("b", 1);
  EXPECT_EQ(compare_values(a, b, cmp_num_lt, cmp_str_lt), h_true);
  // The comparison releases operands that nobody holds, and the first byte of each cell shows it.
  // Nothing may be allocated between the call and these checks, or a reused cell would no longer
  // carry the free header.
  EXPECT_EQ(*reinterpret_cast<uint8_t*>(cell_ptr(a)), free_cell_header);
  EXPECT_EQ(*reinterpret_cast<uint8_t*>(cell_ptr(b)), free_cell_header);
}

TEST_F(ComparisonValues, LongStringAgainstANumber) {
  // Only the first 511 bytes count: a number followed by blanks there.
  std::string text = "12" + std::string(600, ' ') + "x";
  // The first 511 bytes are 12 and 509 blanks, and blanks around a number are accepted. The x sits
  // at offset 602 and plays no part in the conversion.
  value_handle s = string_create(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(compare_values(s, integer_create(12), cmp_num_eq, cmp_str_eq), h_true);
}

}  // namespace

// Math, Number, String and Object statics through scripts.
#include "builtins/statics.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "platform/random.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;
using testing_harness::run_value;

// Scripts are compared by their printed result, which keeps the number types apart: an Int prints
// as 4 and a Float as 4.0. A failing script prints as ERROR and its number.
class Statics : public testing_harness::ScriptTest {};

// Strings are not converted and give NaN. Null is 0 for floor but NaN for abs. Halves round away
// from zero, so -2.5 becomes -3. The lowest 32-bit integer has no positive counterpart and abs
// returns it as it is; floor of 3e10, too large for 32 bits, gives that same lowest value.
TEST_F(Statics, MathOfOneArgument) {
  const script_case cases[] = {
      {"Math.abs(-3)", "3"},
      {"Math.abs(-2.5)", "2.5"},
      {"Math.abs('3')", "NaN"},
      {"Math.abs(null)", "NaN"},
      {"Math.abs(-2147483647 - 1)", "-2147483648"},
      {"Math.floor(null)", "0"},
      {"Math.ceil(2.1)", "3"},
      {"Math.ceil(-2.1)", "-2"},
      {"Math.floor(-2.1)", "-3"},
      {"Math.round(-2.5)", "-3"},
      {"Math.round(2.5)", "3"},
      {"Math.round(2.49)", "2"},
      {"Math.trunc(-2.7)", "-2"},
      {"Math.floor(5)", "5"},
      {"Math.floor(3e10)", "-2147483648"},
      {"Math.floor('5')", "NaN"},
      {"Math.floor(undefined)", "NaN"},
      {"typeof Math.ceil(2.1)", "\"number\""},
  };
  expect_all(cases);
}

// The operand types decide the result type: pow(2, 2) over Ints would be an Int, while a Float
// base gives 4.0. When min or max meet equal values the earlier argument wins, so max(1, 1.0) is 1
// and max(1.0, 1) is 1.0. One argument that is not a number makes the result NaN.
TEST_F(Statics, MathPowMinMax) {
  const script_case cases[] = {
      {"Math.pow(2, 10)", "1024"},
      {"Math.pow(2, -1)", "0.5"},
      {"Math.pow(2.0, 2)", "4.0"},
      {"Math.pow(0, -1)", "0"},
      {"Math.pow(0, 0)", "1"},
      {"Math.pow(-8, 0.5)", "NaN"},
      {"Math.pow(-2, -1)", "NaN"},
      {"Math.pow(-2, 3)", "-8"},
      {"Math.pow(2, 31)", "-2147483648"},
      {"Math.pow('2', 2)", "NaN"},
      {"Math.min(3, 1.5, 2)", "1.5"},
      {"Math.max(1, 1.0)", "1"},
      {"Math.max(1.0, 1)", "1.0"},
      {"Math.min(1, 'a')", "NaN"},
      {"Math.min('a')", "NaN"},
      {"Math.max(7)", "7"},
      {"Math.max(-1, 5, 3, 5.0)", "5"},
      {"Math.min(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0)", "0"},
      {"Math.ma(1, 2)", "2"},
  };
  expect_all(cases);
}

// Math.abs changes a temporary in place, never a value held elsewhere.
TEST_F(Statics, AbsLeavesHeldValuesAlone) {
  EXPECT_EQ(run("var x = -4; var y = Math.abs(x); x + ' ' + y"), "\"-4 4\"");
  // gtest calls SetUp just once per test, so it is called by hand before another script that
  // declares the same names.
  SetUp();
  EXPECT_EQ(run("var x = -1.5; var y = Math.abs(x); x + ' ' + y"), "\"-1.5 1.5\"");
  SetUp();
  EXPECT_EQ(run("var t = 0; for (var i = 0; i < 3; i++) t += Math.abs(-2); t"), "6");
  SetUp();
  // The difference -2 is a temporary that nothing else holds, the case where the change in place
  // applies.
  EXPECT_EQ(run("var a = 3; var b = 5; Math.abs(a - b)"), "2");
}

// Compares handles, not values: min must hand back the very argument, and floor of an Int must
// return that Int.
TEST_F(Statics, MinMaxReturnAnArgumentItself) {
  run_value("var a = 2.5; var b = 9; var m = Math.min(b, a)");
  EXPECT_EQ(run_value("m"), run_value("a"));
  value_handle floor = run_value("var f = Math.floor(b)");
  EXPECT_EQ(run_value("f"), run_value("b"));
  (void)floor;
}

TEST_F(Statics, RandomDrawsFromTheFifteenBitGenerator) {
  srand15(1);
  // The first three values for seed 1 fix the generator's exact sequence, so another generator
  // with the same range would fail here.
  EXPECT_EQ(rand15(), 41);
  EXPECT_EQ(rand15(), 18467);
  EXPECT_EQ(rand15(), 6334);
  for (int i = 0; i < 50; i++) {
    SetUp();
    // The upper bound is inclusive: a draw may be exactly 1.
    std::string r = run("var r = Math.random(); r >= 0 && r <= 1 && typeof r == 'number'");
    EXPECT_EQ(r, "true");
  }
}

// Without a radix, 0x selects base 16; with radix 16 given, the prefix is not skipped, so reading
// stops at x with 0. Only the low byte of the radix counts: 258 acts as 2 and '101' gives 5.
// Values wrap at 32 bits, so 4294967297 gives 1. The isInteger check allows a tiny distance from a
// whole number.
TEST_F(Statics, NumberParsing) {
  const script_case cases[] = {
      {"Number.parseInt('  -0x1F ')", "-31"},
      {"Number.parseInt('12px')", "12"},
      {"Number.parseInt('px')", "NaN"},
      {"Number.parseInt('ff', 16)", "255"},
      {"Number.parseInt('0x1F', 16)", "0"},
      {"Number.parseInt('7', 0)", "NaN"},
      {"Number.parseInt('7', 37)", "NaN"},
      {"Number.parseInt('7', '8')", "NaN"},
      {"Number.parseInt('101', 258)", "5"},
      {"Number.parseInt(12.9)", "12"},
      {"Number.parseInt('+42')", "42"},
      {"Number.parseInt('\\t 9 \\t')", "9"},
      {"Number.parseInt('0x')", "NaN"},
      {"Number.parseInt('-')", "NaN"},
      {"Number.parseInt('z', 36)", "35"},
      {"Number.parseInt('4294967297')", "1"},
      {"Number.parseInt(null)", "NaN"},
      {"Number.parse('12')", "12"},
      {"Number.parseFloat(' 3.5abc')", "3.5"},
      {"Number.parseFloat('abc')", "NaN"},
      {"Number.parseFloat('-1e3')", "-1000.0"},
      {"Number.parseFloat(7)", "7.0"},
      {"Number.isInteger(4)", "true"},
      {"Number.isInteger(4.0)", "true"},
      {"Number.isInteger(4.5)", "false"},
      {"Number.isInteger('4')", "false"},
      {"Number.isInteger(1.00000000001)", "true"},
      {"Number.isInteger(null)", "false"},
  };
  expect_all(cases);
}

// After 4095 zeros the 7 is byte 4096 and is not read, giving 0. With one zero fewer it is byte
// 4095 and counts.
TEST_F(Statics, ParseIntReadsAtMost4095BytesOfAString) {
  std::string digits(4095, '0');
  EXPECT_EQ(run("Number.parseInt('" + digits + "7')"), "0");
  SetUp();
  EXPECT_EQ(run("Number.parseInt('" + digits.substr(1) + "7')"), "7");
}

// Codes become UTF-8 and length counts bytes, so 0xD800 gives 3 and 128512 gives 4. A wrong type
// and a number out of range have separate errors, and a Float counts as a wrong type even when
// whole. The limits are 65535 for fromCharCode and 0x10FFFF for fromCodePoint.
TEST_F(Statics, StringFromCodes) {
  const script_case cases[] = {
      {"String.fromCharCode(72, 105)", "\"Hi\""},
      {"String.fromCharCode(233, 26085)", "\"é日\""},
      {"String.fromCharCode(65536)", "ERROR 2405"},
      {"String.fromCharCode(-1)", "ERROR 2405"},
      {"String.fromCharCode(65, 'B')", "ERROR 2400"},
      {"String.fromCharCode(1.0)", "ERROR 2400"},
      {"String.fromCharCode(0xD800).length", "3"},
      {"String.fromCodePoint(128512).length", "4"},
      {"String.fromCodePoint(128512) == '😀'", "true"},
      {"String.fromCodePoint(0x110000)", "ERROR 2415"},
      {"String.fromCodePoint('a')", "ERROR 2410"},
      {"String.fromCodePoint(0x10FFFF).length", "4"},
  };
  expect_all(cases);
}

// Keys of an array are Int indexes, not strings. A string is refused like any other value that is
// neither array nor object.
TEST_F(Statics, ObjectKeys) {
  const script_case cases[] = {
      {"Object.keys({a: 1, b: 2})", "[\"a\",\"b\"]"},
      {"Object.keys([5, 6, 7])", "[0,1,2]"},
      {"Object.keys([])", "[]"},
      {"Object.keys(5)", "ERROR 2420"},
      {"Object.keys('ab')", "ERROR 2420"},
      {"Object.keys(null)", "ERROR 2420"},
  };
  expect_all(cases);
}

}  // namespace
}  // namespace zolk

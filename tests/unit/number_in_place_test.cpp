// Numbers changed in their own cells (x += y, x++, a temporary taking a
// result): only a value that its variable alone holds changes, and reads of
// it made before the change keep the value they read.
#include <gtest/gtest.h>

#include "engine/scalars.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using testing_harness::run;
using testing_harness::run_value;
using testing_harness::script_case;

namespace {

// Runs short scripts and compares the printed result, with run_phase set before the engine starts.
// The result arrays put the value read early next to the variable after its change, so a cell
// altered under an earlier reader shows in the text.
class NumberInPlace : public testing_harness::ScriptTest {
 protected:
  NumberInPlace() { run_phase = true; }
};

TEST_F(NumberInPlace, OtherHoldersAndEarlierReadsKeepTheirValue) {
  // In the first case the left operand is read as 1.5 before s becomes 2.5, so the sum is 4.0; if
  // the read shared the changed cell it would be 5.0. Likewise 3 + (i++) is 3 + 3, 3 + (++i) is 3
  // + 4, and 3 << 4 is 48. Integers wrap at 32 bits, so one step past 2147483647 gives
  // -2147483648.
  const script_case cases[] = {
      {"var s = 1.5; var r = s + (s += 1); [r, s]", "[4.0,2.5]"},
      {"var i = 3; var r = i + (i++); [r, i]", "[6,4]"},
      {"var i = 3; var r = i + (++i); [r, i]", "[7,4]"},
      {"var i = 3; [i < (++i), i]", "[true,4]"},
      {"var i = 3; [i == (i += 0), i === (i += 1), i]", "[true,false,4]"},
      {"var i = 3; [i << (i += 1), i]", "[48,4]"},
      {"var s = 0.5; var r = s - (s += 1); [r, s]", "[-1.0,1.5]"},
      {"var i = 3, t = i; i++; i += 2; [t, i]", "[3,6]"},
      {"var s = 2.5, t = s; s += 1; s++; [t, s]", "[2.5,4.5]"},
      {"var i = 3, t = ++i; i++; [t, i]", "[4,5]"},
      {"var i = 3, t = (i += 1); i += 1; [t, i]", "[4,5]"},
      {"var s = 1.5; var a = [s, s += 1, s]; a", "[1.5,2.5,2.5]"},
      {"function f(p) { p += 1; p++; return p; } var s = 1.5; [f(s), s]", "[3.5,1.5]"},
      {"var g = 1; function f() { g += 1; return 0; } var r = g + f(); [r, g]", "[1,2]"},
      {"var i = 2147483647; i++; var j = 0; j--; [i, j]", "[-2147483648,-1]"},
      {"var i = 2147483647; i += 1; [i]", "[-2147483648]"},
      {"var s = 1.5; s += 2; s += 0.25; s++; s--; [s]", "[3.75]"},
      {"var i = 1; i += 0.5; [i]", "[1.5]"},
      {"var s = 0; for (var i = 1; i <= 100; i++) s += i; [s, i]", "[5050,101]"},
      {"var s = 0.0; for (var i = 1; i <= 100; i++) s += i; [s]", "[5050.0]"},
      {"var s = 0; for (var i = 1; i <= 100; i++) s = (s + i) | 0; [s]", "[5050]"},
      {"var k = 10, n = 0; while (k > 0) { k--; n++; } [k, n]", "[0,10]"},
      {"var x = 6; var y = (x * 7) % 5 - 1; [x, y]", "[6,1]"},
  };
  expect_all(cases);
}

TEST_F(NumberInPlace, ErrorsOfStepsAsStatements) {
  // Where the catch block appends the variable to the error name, the last digit is its value:
  // "22001" is error 2200 followed by c still 1. The failed step must not have changed it.
  const script_case cases[] = {
      {"function f(s) { try { s++; } catch (e) { return e.name; } } f('a')", "\"2205\""},
      {"function f(s) { try { s--; } catch (e) { return e.name; } } f('a')", "\"2225\""},
      {"function f() { const c = 1; try { c++; } catch (e) { return e.name + c; } } f()", "\"22001\""},
      {"function f() { const c = 1; try { c--; } catch (e) { return e.name + c; } } f()", "\"22201\""},
      {"function f() { const c = 1; try { c += 1; } catch (e) { return e.name + c; } } f()",
       "\"22451\""},
      {"function f(i) { try { i += true; } catch (e) { return e.name + i; } } f(1)", "\"22551\""},
  };
  expect_all(cases);
}

TEST_F(NumberInPlace, SoleValueKeepsItsCell) {
  run("var s = 0.0, i = 1; s += 1; i++;");  // the variables' own values now
  // The handles are kept across the loop and compared afterwards. Equal handles mean the results
  // went into the same cells, which the printed values alone could not show.
  value_handle s = run_value("s");
  value_handle i = run_value("i");
  run("for (var k = 0; k < 100; k++) { s += i; i++; }");
  EXPECT_EQ(run_value("s"), s);
  EXPECT_EQ(run_value("i"), i);
  // The loop starts from s = 1.0 and i = 2 and adds 2 to 101, which is 5150, so s ends at 5151.0
  // and i at 102.
  EXPECT_EQ(run("[s, i]"), "[5151.0,102]");
}

}  // namespace

// Stores to a plain variable (x = v, x += y, x++) taken without the general
// place machinery: the same values, errors and holder counts as any store.
#include <gtest/gtest.h>

#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using testing_harness::run;
using testing_harness::run_value;
using testing_harness::script_case;

namespace {

class VariableStore : public testing_harness::ScriptTest {
 protected:
  VariableStore() { run_phase = true; }
};

TEST_F(VariableStore, ValuesAndOrderOfStores) {
  const script_case cases[] = {
      {"var a = [1, 2]; var b = a; a = 5; b.push(3); [a, b]", "[5,[1,2,3]]"},
      {"var s = 'x'; s = s; s = s + 'y'; [s]", "[\"xy\"]"},
      {"var x = 1; var y = (x = 2) + x; [x, y]", "[2,4]"},
      {"var x = 1, y; y = x = 3; [x, y]", "[3,3]"},
      {"function f() { var t = 'a'; t = t + 1; t += 2; return t; } f()", "\"a12\""},
      {"function f() { var s = 0; for (var i = 1; i <= 10; i++) s = (s + i) | 0; return s; } f()",
       "55"},
      {"var g = 1; function f() { var g = 5; g = g + 1; g++; g += 2; return g; } [f(), g]",
       "[9,1]"},
      {"function f() { u = 4; u += 1; u++; return u; } [f(), u]", "[6,6]"},
      {"var s = 'a'; s += 'b'; s += 1; s += 0.5; [s]", "[\"ab10.5\"]"},
      {"var i = 1; var j = i; i += 1; i = i + j; [i, j]", "[3,1]"},
      {"var x = 1; x += y; [x]", "ERROR 2255"},
      {"var x = 5; var y = x | 2; x += 1; x++; [x, y]", "[7,7]"},
      {"var x = 5; var y = (x + 1) & 3; var z = x ^ 0; x++; [x, y, z]", "[6,2,5]"},
      {"var a = [12]; var y = a[0] | 1; a[0]++; [a, y]", "[[13],13]"},
      {"var x = 1.5; x = x | 0; [x]", "ERROR 2257"},
  };
  expect_all(cases);
}

TEST_F(VariableStore, ConstantsRefuseEveryStore) {
  const script_case cases[] = {
      {"function f() { const c = 1; try { c = 2; } catch (e) { return e.name + c; } } f()",
       "\"23201\""},
      {"function f() { const c = [1]; try { c = [2, 3]; } catch (e) { return e.name + c.length; } } f()",
       "\"23201\""},
      {"function f() { const c = 'k'; try { c = c + 'x'; } catch (e) { return e.name + c; } } f()",
       "\"2320k\""},
      {"function f() { const c = 2; try { --c; } catch (e) { return e.name + c; } } f()", "\"22302\""},
  };
  expect_all(cases);
}

// A refused store frees the temporary it was given; a run of stores keeps
// the number of cells in use flat.
TEST_F(VariableStore, StoresLeaveNoCellsBehind) {
  run("var s = 0; var t = 'a';"
      "function g(n) {"
      "  const c = 1;"
      "  for (var i = 1; i <= n; i++) {"
      "    s = (s + i) | 0; t = t + i; t = 'a' + s; s += i; s++;"
      "    try { c = [s, t]; } catch (e) {}"
      "  }"
      "  return c;"
      "}");
  EXPECT_EQ(run("g(1)"), "1");
  int32_t start = cells_used();
  EXPECT_EQ(run("g(2)"), "1");
  int32_t few = cells_used() - start;  // what parsing and the first stores keep
  start = cells_used();
  EXPECT_EQ(run("g(300)"), "1");
  EXPECT_LE(cells_used() - start, few);
  EXPECT_EQ(run("[s, t]"), "[90611,\"a90310\"]");
}

}  // namespace

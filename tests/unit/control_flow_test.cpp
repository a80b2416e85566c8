// Statements and control flow: declarations, blocks, loops, switch, try and
// the jumps, through parsed scripts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/control_flow.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using zolk::testing_harness::run;

namespace {

// Runs scripts made of declarations, loops, switches and try statements, and compares the final
// value or error with an expected text. Most tests hand a table of pairs to expect_all; others
// call run or run_value when they need to inspect a handle or the engine's state afterwards. Many
// scripts count iterations or log letters, so the result shows which statements ran and in what
// order. The last tests look at the slot stack, the cell store and the jump frames themselves.
class ControlFlow : public testing_harness::ScriptTest {
 protected:
  // Set in the constructor so that the flag is already in place when the test framework calls
  // SetUp.
  ControlFlow() { errors_leave_scope = true; }
};

TEST_F(ControlFlow, Declarations) {
  // A repeated var without a value sets the variable back to undefined. At the top level let and
  // const are errors, even after a function call has come and gone; inside a block or function
  // they hide outer variables until the block ends.
  expect_all({
      {"var x = 1; var x; x", "undefined"},
      {"var a = 1, b = a + 1; b", "2"},
      {"let x = 1;", "ERROR 2045"},
      {"const x = 1;", "ERROR 2045"},
      {"{ let x = 1; r = x; } r", "1"},
      {"{ let x = 1; { let x = 2; } r = x; } r", "1"},
      {"function f() { return 1; } f(); let x = 1;", "ERROR 2045"},
      {"{ const c = 1; c = 2; }", "ERROR 2320"},
      {"x = 5; { let x = 1; } x", "5"},
      {"function f() { let a = 1; { let a = 2; } return a; } f()", "1"},
  });
}

TEST_F(ControlFlow, IfAndBlocks) {
  // An if gives the value of the branch it ran, whereas a block gives undefined whatever its last
  // statement was.
  expect_all({
      {"if (1) 'a'; else 'b';", "\"a\""},
      {"if (0) 'a'; else 'b';", "\"b\""},
      {"if (0) 'a';", "undefined"},
      {"{ 1; 2; }", "undefined"},
  });
  // Places a let after 300 statements, so that the declaration and the final read of x are checked
  // far into a long block.
  std::string long_block = "x = 0; { ";
  for (int i = 0; i < 300; i++) long_block += "x++; ";
  EXPECT_EQ(run(long_block + "let y = x; r = y; } r"), "300");
}

TEST_F(ControlFlow, Loops) {
  // In the first loop continue skips only 2, leaving 1 + 3 + 4 + 5 = 13. In a do loop continue
  // goes on to the condition. In the nested for loops break leaves just the inner one, so s grows
  // by one per outer round and ends at 3. A let in the loop head is gone after the loop.
  expect_all({
      {"i = 0; s = 0; while (i < 5) { i++; if (i == 2) continue; s += i; } s", "13"},
      {"i = 0; while (1) { i++; if (i == 3) break; } i", "3"},
      {"i = 0; do { i++; } while (i < 3); i", "3"},
      {"i = 0; do { i++; if (i < 5) continue; break; } while (1); i", "5"},
      {"i = 10; do i++; while (0); i", "11"},
      {"s = 0; for (i = 0; i < 5; i++) { if (i == 2) continue; s += i; } s", "8"},
      {"s = 0; for (i = 0; i < 3; i++) for (j = 0; j < 3; j++) { if (j == 1) break; s++; } s", "3"},
      {"for (let i = 0; i < 3; i++) { r = i; } r", "2"},
      {"for (let i = 0; i < 3; i++) {} i", "undefined"},
  });
}

TEST_F(ControlFlow, ForOfAndForIn) {
  // A string is walked byte by byte: a plus one two-byte character gives three items of length 1.
  // Both loops skip the holes of a sparse array, so the keys are 0, 1 and 9 and the values add up
  // to 6. Array keys are numbers, as t adds up to 1 rather than joining text. In the last case the
  // item added during the loop is 0, so the sum is 6 whether or not the loop reaches it.
  expect_all({
      {"s = 0; for (v of [1, 2, 3]) s += v; s", "6"},
      {"s = 0; for (let v of [1, 2, 3]) { v = 0; s += v; } s", "0"},
      {"for (const v of [1]) v = 0;", "ERROR 2320"},
      {"for (let v of [1]) {} v", "undefined"},
      {"for (var w of [3, 4]) {} w", "4"},
      {"n = 0; for (c of 'a\xC3\xA9') { n++; r = c.length; } [n, r]", "[3,1]"},
      {"t = 0; for (k in [7, 8]) t += k; t", "1"},
      {"s = ''; for (k in {a: 1, b: 2}) s += k; s", "\"ab\""},
      {"a = [1, 2]; a[9] = 3; s = ''; for (k in a) s += k + ','; s", "\"0,1,9,\""},
      {"a = [1, 2]; a[9] = 3; s = 0; for (v of a) s += v; s", "6"},
      {"for (v of 5) {}", "ERROR 2055"},
      {"for (v of {a: 1}) {}", "ERROR 2055"},
      {"for (k in 'ab') {}", "ERROR 2057"},
      {"function f() { var z; for (var z in [1, 2]) {} return z; } f()", "1"},
      // Items are read from the collection as it is now, never past its end.
      {"n = 1; a = [n, 2, 3]; s = 0; for (v of a) { a[20] = 0; s += v; } s", "6"},
  });
}

TEST_F(ControlFlow, SwitchFallsThroughAndEvaluatesCasesLazily) {
  // Once c(2) matches, the body of the third case runs but its label is not evaluated, so c3 is
  // missing from the log. A default in the middle falls through to the case after it. The continue
  // inside the switch belongs to the for loop and skips only i = 1, giving 0 + 2 + 3 = 5.
  expect_all({
      {"r = ''; function c(v) { r += 'c' + v; return v; }"
       "switch (2) { case c(1): r += 'a'; case c(2): r += 'b'; case c(3): r += 'd'; } r",
       "\"c1c2bd\""},
      {"r = ''; switch (2) { case 1: r += 'a'; case 2: r += 'b'; break; case 3: r += 'c'; } r", "\"b\""},
      {"r = ''; switch (9) { case 1: r += 'a'; default: r += 'd'; case 3: r += 'c'; } r", "\"dc\""},
      {"r = ''; switch (9) { case 1: r += 'a'; } r", "\"\""},
      {"r = ''; switch ('x' + 'y') { case 'xy': r = 'ok'; } r", "\"ok\""},
      {"s = 0; for (i = 0; i < 4; i++) { switch (i) { case 1: continue; } s += i; } s", "5"},
      // A break made in a called function reaches the caller's innermost
      // receiving frame, here the switch: no later case is tried.
      {"r = ''; function b() { break; } function c() { r += 'c'; return 1; } i = 0;"
       "while (i < 3) { i++; switch (1) { case b(): r += 'x'; case c(): r += 'y'; } } [i, r]",
       "[3,\"\"]"},
  });
}

TEST_F(ControlFlow, BreakInASwitchInsideTryFinallyInsideALoop) {
  // The break may end the switch only, so n++ runs in all three rounds. If it escaped to the loop,
  // the second round would end everything and the result would be [1,2].
  EXPECT_EQ(run("n = 0; f = 0; for (i = 0; i < 3; i++) { try { switch (i) { case 1: break; } n++; } "
                "finally { f++; } } [n, f]"),
            "[3,3]");
  EXPECT_EQ(run("n = 0; i = 0; while (i < 3) { i++; try { switch (i) { case 1: break; } n++; } "
                "finally { } } [n, i]"),
            "[3,3]");
}

TEST_F(ControlFlow, FinallyRunsOnBreakContinueReturnAndThrow) {
  // In the first case the round that breaks at i = 2 still runs finally, so f is 3. In the second,
  // continue skips 1 and 3 for s but not for f, giving [2,4]. A return inside finally replaces the
  // one already under way, so f() gives 2.
  expect_all({
      {"f = 0; for (i = 0; i < 5; i++) { try { if (i == 2) break; } finally { f++; } } [i, f]", "[2,3]"},
      {"f = 0; s = 0; for (i = 0; i < 4; i++) { try { if (i % 2) continue; s += i; } finally { f++; } } [s, f]",
       "[2,4]"},
      {"function f() { try { return 1; } finally { r = 'fin'; } } [f(), r]", "[1,\"fin\"]"},
      {"function f() { try { return undefined; } finally { } } f()", "undefined"},
      {"function f() { try { return; } finally { } } f()", "undefined"},
      {"function f() { try { return 1; } finally { return 2; } } f()", "2"},
      {"try { try { throw 1; } finally { x = 2; } } catch (e) { y = e; } [x, y]", "[2,1]"},
      {"try { throw 1; } catch (e) { r = e; } finally { r += 10; } r", "11"},
      {"for (i = 0; i < 3; i++) { try { throw i; } catch (e) { if (e == 1) break; } } i", "1"},
  });
}

TEST_F(ControlFlow, ReturnsAndThrowsFromCalls) {
  // An engine error can be caught like a thrown value, with its number as text in e.name. A throw
  // that no try receives comes out of run as JUMP, not as an ERROR text.
  expect_all({
      {"function f() { try { throw 5; } catch (e) { return e; } } f()", "5"},
      {"function g() { let a = 1; try { throw 0; } catch (e) { } return a; } g()", "1"},
      {"n = 2; function f() { try { throw [1, n]; } catch (e) { return e; } } f()", "[1,2]"},
      {"n = 2; function f() { try { let a = [n]; return a; } finally { } } f()", "[2]"},
      {"function g() { throw 'x'; } function f() { try { g(); } catch (e) { return e + '!'; } } f()",
       "\"x!\""},
      {"function f() { for (i = 0; i < 9; i++) { if (i == 4) return i; } } f()", "4"},
      {"function f() { while (1) { switch (1) { case 1: return 7; } } } f()", "7"},
      {"try { a = [1]; a[5]; } catch (e) { r = e.name; } r", "\"2032\""},
      {"throw 3;", "JUMP"},
  });
}

// A value returned or thrown out of a scope whose slots held it arrives as a
// live value, not as a freed cell.
TEST_F(ControlFlow, JumpedValuesOutliveTheSlotsThatHeldThem) {
  // In the third row finally builds a second array while the return is under way; it could take
  // over the cell of the first if that had been freed too early.
  for (const auto& [script, expected] : std::vector<std::pair<const char*, const char*>>{
           {"n = 2; function f() { try { throw [1, n]; } catch (e) { return e; } } f()", "[1,2]"},
           {"n = 2; function f() { try { let a = [n]; return a; } finally { } } f()", "[2]"},
           {"n = 2; function f() { try { let a = [n]; return a; } finally { let b = [n]; } } f()", "[2]"},
           {"n = 2; function f() { let a = [n]; throw a; } try { f(); } catch (e) { r = e; } r", "[2]"},
           {"n = 2; try { { let a = [n, 3]; throw a; } } catch (e) { r = e; } r", "[2,3]"},
       }) {
    fresh_engine();
    value_handle v = testing_harness::run_value(script);
    // Stops at a value of any other kind, so that the header read next is that of an array cell.
    ASSERT_EQ(kind_of(v), value_kind::array) << script;
    EXPECT_NE(*value_header(v), free_cell_header) << script;
    EXPECT_EQ(testing_harness::quoted_text(v), expected) << script;
  }
}

TEST_F(ControlFlow, AThrowingCatchStillRunsItsFinally) {
  // The throw inside the catch is already under way when finally runs, and it must go on to the
  // outer catch with its value 1 + 1 = 2.
  EXPECT_EQ(run("try { try { throw 1; } catch (e) { throw e + 1; } finally { f = 'ran'; } } "
                "catch (e2) { g = e2; } [f, g]"),
            "[\"ran\",2]");
}

TEST_F(ControlFlow, TryRestoresTheCallStateOfAFailedCallee) {
  // g is left by a throw while its own parameters and local occupy the slots. After the catch, x
  // has to mean the local of f again, or the loop and the return would use the wrong slot.
  EXPECT_EQ(run("function g(p, q) { var u; throw 1; }"
                "function f(a) { var x; try { g(1, 2); } catch (e) {} for (var x of [7]) {} return x; } f(0)"),
            "7");
}

TEST_F(ControlFlow, ContinuePopsTheSlotsOfItsIteration) {
  // Each round declares two block variables and then leaves through continue. If that skipped the
  // clean-up, 3000 rounds would pile up 6000 slots.
  EXPECT_EQ(run("n = 0; while (n < 3000) { n++; let a = n; let b = a; if (a > 0) continue; } n"), "3000");
  // The capacity is still one step, so the stack did not have to grow.
  EXPECT_EQ(local_stack.capacity, local_stack_step);
}

TEST_F(ControlFlow, LoopIterationsReuseTheirCells) {
  store_set_phase(store_phase::run);
  // Parsed once and evaluated twice, so the second measurement contains no cells taken by parsing.
  value_handle loop = testing_harness::parse_one("{ i = 0; while (i < n) { i++; if (i < 0) break; } }");
  var_set(atom_intern_text("n", 1), value_retain(integer_create(10)));
  // Ten rounds serve as a warm-up. The 5000 rounds that follow may take at most two new cells, so
  // a loss of even one cell per round would show clearly.
  eval_value(loop);
  store_stats before = store_get_stats();
  var_set(atom_intern_text("n", 1), value_retain(integer_create(5000)));
  eval_value(loop);
  store_stats after = store_get_stats();
  EXPECT_EQ(after.bump_area, before.bump_area);
  EXPECT_LE(after.bump_index, before.bump_index + 2);
}

TEST_F(ControlFlow, JumpsWithoutReceivers) {
  frames_reset();  // not even frame 0
  g_errors.top_running = 1;
  for (const char* script : {"break;", "continue;", "return 1;"}) {
    testing_harness::engine_reset();
    // Comes after engine_reset so that the script starts without any frame to receive its jump.
    // Each statement must then end in an error; the check accepts any of the three numbers and
    // does not tie one to a statement.
    frames_reset();
    std::string text = run(script);
    EXPECT_TRUE(text == "ERROR 2070" || text == "ERROR 2075" || text == "ERROR 2080") << script << text;
  }
}

}  // namespace

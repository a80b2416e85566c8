// The call operator through scripts: script functions, their scope and
// results, built-in method dispatch, console lines, Number/String called as
// functions and `new` of a script function.
#include "engine/calls.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::run_value;

// Feeds script text to the engine and compares the text of the result, or of the raised error,
// with an expected text. Globals, functions and the journal live in one shared engine, so SetUp
// resets it before a test, and tests call SetUp again wherever the next script must not see what
// the last one left. Successive runs without a SetUp between them share their globals on purpose.
// Some tests take the result as a handle instead, to check who holds it, and discard it when
// nobody does. After many scripts expect_top_level checks that scope, call depth and frames have
// unwound.
class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_harness::engine_reset();
    g_errors.command_line_mode = 0;
    g_errors.top_running = 1;  // raised errors reach the script's try frames
  }
  // The mode is global state, so it is switched off here too, for the tests that run after one
  // that turned it on.
  void TearDown() override { g_errors.command_line_mode = 0; }

  // The journal without the error lines' heads: what console calls wrote.
  static std::string journal() { return journal_text(); }

  // The scope is back at the top level after every script.
  static void expect_top_level() {
    EXPECT_EQ(local_stack.top, 0u);
    EXPECT_EQ(local_stack.function_base, 0u);
    EXPECT_EQ(local_stack.block_depth, 0u);
    EXPECT_EQ(call_depth(), 0u);
    // One frame is left, not zero, because frame 0 belongs to the top level and outlives a script.
    EXPECT_EQ(frame_count(), 1u);
  }
};

// In expected, a string value stands in double quotes and a raised error reads ERROR and its
// number. Both members are borrowed pointers, so a text built at run time has to outlive the array
// that refers to it.
struct script_case {
  const char* script;
  const char* expected;
};

TEST_F(Calls, ScriptFunctions) {
  // A default fills in for a missing argument and for an explicit undefined, and may use earlier
  // parameters: f(4) with b = a + 1 gives 5. Arguments run from left to right, but a surplus one
  // is not evaluated at all, so hits stays 0. A local x hides the global one only during the call:
  // 2 + 1 * 10 is 12. In f(7) the returned array is built before finally sets n to 0.
  const script_case cases[] = {
      {"function f(a, b = 5) { return b; } f(1)", "5"},
      {"function f(a, b = 5) { return b; } f(1, undefined)", "5"},
      {"function f(a, b = 5) { return b; } f(1, 2)", "2"},
      {"function f(a, b = a + 1) { return b; } f(4)", "5"},
      {"function f(a, b) { return b; } f(1)", "undefined"},
      {"function fact(n) { if (n <= 1) return 1; return n * fact(n - 1); } fact(10)", "3628800"},
      {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(15)", "610"},
      {"function v() { var q = 1; } v()", "undefined"},
      {"function v() { return; } v()", "undefined"},
      {"var x = 1; function f() { var x = 2; return x; } f() + x * 10", "12"},
      {"function f(n) { { let a = [n, 2]; return a; } } f(3)", "[3,2]"},
      {"function f(n) { try { return [n]; } finally { n = 0; } } f(7)", "[7]"},
      {"function f(n) { var i = 0; while (true) { i++; if (i == n) return i; } } f(4)", "4"},
      {"var hits = 0; function h() { hits++; } function f(x) { return x; } f(1, h()); hits", "0"},
      {"var log = ''; function a() { log += 'a'; return 1; } function b() { log += 'b'; return 2; }"
       " function f(x, y) { return x; } f(a(), b()); log",
       "\"ab\""},
  };
  for (const auto& c : cases) {
    // The scripts reuse names such as f and x, so each one needs an engine without the globals of
    // the one before.
    SetUp();
    EXPECT_EQ(run(c.script), c.expected) << c.script;
    expect_top_level();
  }
}

// The journal has to name the variable the call started from. For a[0]() that is the array a, not
// the element. A callee with no variable behind it, such as (1)(), gets a different error number.
TEST_F(Calls, CalleeThatIsNoFunction) {
  EXPECT_EQ(run("var n = 3; n()"), "ERROR 2155");
  EXPECT_NE(journal().find("関数不正(n), 2"), std::string::npos) << journal();
  SetUp();
  EXPECT_EQ(run("var a = [1]; a[0]()"), "ERROR 2155");
  EXPECT_NE(journal().find("関数不正(a), 2"), std::string::npos) << journal();
  SetUp();
  EXPECT_EQ(run("(1)()"), "ERROR 2150");
}

TEST_F(Calls, DeepRecursionEndsWithTheDepthError) {
  EXPECT_EQ(run("function r(n) { return r(n + 1) + 1; } r(0)"), "ERROR 2160");
  EXPECT_NE(journal().find("関数呼び出しが深すぎます"), std::string::npos);
  EXPECT_EQ(call_depth(), 0u);
  // In the next script t takes one of the counted calls itself, so r is entered call_depth_limit -
  // 1 times before the call that fails. As r counts on entry, depth holds exactly that number when
  // the catch reads the error name.
  SetUp();
  // Caught by a try inside a call: the scope and the depth come back.
  EXPECT_EQ(run("var depth = 0; function r() { depth++; r(); }"
                " function t() { try { r(); } catch (e) { return e.name; } } t() + ' ' + depth"),
            "\"2160 " + std::to_string(call_depth_limit - 1) + "\"");
  expect_top_level();
  // Recursion up to just below the limit works.
  SetUp();
  // Counting d(0), this argument nests exactly call_depth_limit calls, and all of them have to
  // succeed.
  EXPECT_EQ(run("function d(n) { return n == 0 ? 0 : d(n - 1) + 1; } d(" +
                std::to_string(call_depth_limit - 1) + ")"),
            std::to_string(call_depth_limit - 1));
}

TEST_F(Calls, RecursionInsideDeeplyNestedExpressionsEndsWithTheDepthError) {
  // Builds a call wrapped in 200 additions; with two instead of 200 it would read ((e(n - 1) + 1)
  // + 1). Expression nesting thus grows by about 200 levels per script call, and the run must
  // still end in the ordinary depth error.
  std::string nested = std::string(200, '(') + "e(n - 1)";
  for (int i = 0; i < 200; i++) nested += " + 1)";
  EXPECT_EQ(run("function e(n) { if (n == 0) return 0; return " + nested + "; } e(990)"),
            "ERROR 2160");
  EXPECT_EQ(call_depth(), 0u);
}

TEST_F(Calls, ReturnedValuesLeaveAsTemporaries) {
  // A returned local survives its slot and is held by nothing else.
  value_handle v = run_value("function mk(n) { var a = [n, 2]; return a; } mk(1)");
  EXPECT_EQ(kind_of(v), value_kind::array);
  // A count of zero means that no variable or slot holds the array, so the test has to discard it.
  // The arrays checked further down belong to a global and are left alone.
  EXPECT_EQ(value_count(v), 0);
  value_discard(v);
  SetUp();
  v = run_value("function mk(n) { var a = [n, 2]; return a; } var x = mk(1); x");
  EXPECT_EQ(value_count(v), 1);  // the global x only
  SetUp();
  // The new array contains the old one and replaces it in g. The result is therefore the value g
  // now holds, with g as its single holder.
  v = run_value("var g = [1]; function f() { g = [g, 2]; return g; } f()");
  EXPECT_EQ(value_count(v), 1);  // still held by g
  SetUp();
  // An argument overwritten while later arguments are evaluated stays alive.
  EXPECT_EQ(run("function mk(n) { return [n]; } var x = mk(1);"
                " function f(a, b) { return a; } f(x, x = 5)"),
            "[1]");
}

TEST_F(Calls, RepeatedCallsReuseTheirCells) {
  store_set_phase(store_phase::run);
  run("function f(a, b) { var t = [a, b]; return a + b; } function mk(n) { var a = [n, 1]; return "
      "a; }"
      " var s = 0; var x; var m;"
      " function work() { for (var i = 0; i < 3000; i++) { s = f(s, i); x = mk(i); m = "
      "i.toString(); } }");
  // Turns the area number and the index within that area into one running cell count, so that a
  // difference stays right when allocation moves on to a new area.
  auto cells_used = [] {
    store_stats st = store_get_stats();
    return st.bump_area * cells_per_area + st.bump_index;
  };
  // The first run is a warm-up that may claim new cells. The second must manage with those given
  // back: at 3000 rounds, even one lost cell per round would exceed the allowance of 4 many times
  // over.
  run("work()");
  int32_t before = cells_used();
  run("work()");  // parsing this text takes a cell or two
  EXPECT_LE(cells_used() - before, 4);
  expect_top_level();
}

// sort runs its compare function as one repeated call: each run must still
// look like a fresh call, and an error must leave the scope as a call does.
TEST_F(Calls, RepeatedCallsLookLikeFreshCalls) {
  // t and the compare function are two of the calls the limit counts.
  const std::string depth_error = "\"2160 " + std::to_string(call_depth_limit - 2) + "\"";
  // In the first case a t left over from an earlier comparison would log an x. In the second the
  // pairs compared are (undefined, 2), (undefined, undefined) and (2, undefined); with the
  // defaults p = 5 and q = p + 1 they log 5,2 then 5,6 then 2,3. The nested sort changes [2,1] to
  // [1,2] in place before p[0] is read. The thrown array is built from locals of the compare
  // function and must still read [3,1] in the catch.
  const script_case cases[] = {
      {"var log = ''; [3, 1, 2, 5, 4].sort(function (p, q) { var t;"
       " if (t === undefined) log += 'u'; else log += 'x'; t = 1; return p - q; }); log.indexOf('x')",
       "-1"},
      {"var log = ''; [undefined, 2, undefined].sort(function (p = 5, q = p + 1) {"
       " log += p + ',' + q + ';'; return 0; }); log",
       "\"5,2;5,6;2,3;\""},
      {"[[3], [1], [2]].sort(function (p, q) { var t = [p[0] - q[0]]; return t[0]; })",
       "[[1],[2],[3]]"},
      {"[[2, 1], [0, 3]].sort(function (p, q) { p.sort(function (x, y) { return x - y; });"
       " return p[0] - q[0]; })",
       "[[0,3],[1,2]]"},
      {"var got; try { [3, 1, 2].sort(function (p, q) { var big = [p, q]; throw big; }); }"
       " catch (e) { got = e; } got",
       "[3,1]"},
      {"var depth = 0; function r() { depth++; r(); } function t() { try { [2, 1].sort("
       "function (p, q) { r(); return 0; }); } catch (e) { return e.name + ' ' + depth; } } t()",
       depth_error.c_str()},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(run(c.script), c.expected) << c.script;
    expect_top_level();
  }
}

// Calls the function from C++ with h as this. One argument is passed, so b takes its default, and
// the sum is 10 + 5 + 2 + 3 = 20. The globals m and h keep the function and the receiver alive
// during the call.
TEST_F(Calls, MemberFunctionsRunWithThisBeforeTheParameters) {
  value_handle method =
      run_value("var m = function (a, b = 2) { var c = 3; return this.k + a + b + c; }; m");
  value_handle self = run_value("var h = {k: 10}; h");
  ASSERT_EQ(kind_of(method), value_kind::function);
  call_arguments args(1, method);
  args.add(run_value("5"));
  value_handle v = args.finish(call_script_function(method, args, call_kind::method, self));
  EXPECT_EQ(testing_harness::quoted_text(v), "20");
  value_discard(v);
  expect_top_level();
}

// g reads z last, yet the assignment to the result of g() must not write through to z. It raises
// no error either, as the script goes on and gives 1.
TEST_F(Calls, TheLastPlaceReadIsForgottenWhenACallReturns) {
  EXPECT_EQ(run("var z = 1; function g() { return z; } g() = 7; z"), "1");
}

// The new hash is tagged with the name of the function and comes back as a temporary. A hash the
// function returns replaces the new one but still gets the tag, as Q shows. Even a plain number
// replaces it, so new R() gives 5.
TEST_F(Calls, NewOfAScriptFunction) {
  value_handle v = run_value("function P(a, b = 3) { this.a = a; this.b = b; } new P(4)");
  ASSERT_EQ(kind_of(v), value_kind::hash);
  EXPECT_EQ(cell_as<hash_cell>(v)->class_atom, atom_intern_text("P", 1));
  EXPECT_EQ(value_count(v), 0);
  EXPECT_EQ(testing_harness::quoted_text(v), "{'a':4,'b':3}");
  value_discard(v);
  SetUp();
  v = run_value("function Q() { this.x = 1; return {k: 2}; } new Q()");
  ASSERT_EQ(kind_of(v), value_kind::hash);
  EXPECT_EQ(cell_as<hash_cell>(v)->class_atom, atom_intern_text("Q", 1));
  EXPECT_EQ(testing_harness::quoted_text(v), "{'k':2}");
  SetUp();
  EXPECT_EQ(run("function R() { return 5; } new R()"), "5");
  SetUp();
  EXPECT_EQ(run("var k = 1; new k()"), "ERROR 2370");
  expect_top_level();
}

TEST_F(Calls, ConsoleLines) {
  // Arguments are written one after another with no separator, and strings keep their quotes. The
  // call without arguments writes no line, which is why four calls leave three lines; an empty
  // string does write one.
  run("console.log('a', 1); console.error([1, 'b']); console.log(); console.log('')");
  EXPECT_EQ(journal(), "(L) \"a\"1\n(E) [1,\"b\"]\n(L) \"\"\n");
  SetUp();
  // In command line mode the same line goes to standard output as well as to the journal.
  g_errors.command_line_mode = 1;
  ::testing::internal::CaptureStdout();
  run("console.log('x', 2.5)");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "(L) \"x\"2.5\n");
  EXPECT_EQ(journal(), "(L) \"x\"2.5\n");
  SetUp();
  EXPECT_EQ(run("console.logx(1)"), "ERROR 2140");
}

TEST_F(Calls, MethodLookupAndCounts) {
  // An unknown method and a wrong argument count raise different errors, and the numbers depend on
  // the receiver. A global named Math does not hide the built-in one: Math.foo() still fails with
  // 2115. Strings have no toString, while numbers and undefined do. An unknown method of a
  // function gives undefined instead of an error.
  const script_case cases[] = {
      {"Math.foo()", "ERROR 2115"},
      {"Math.random(1)", "ERROR 2120"},
      {"Math.min()", "ERROR 2120"},
      {"var Math = 5; Math.foo()", "ERROR 2115"},
      {"Date.UTC()", "ERROR 2090"},
      {"Object.keys()", "ERROR 2105"},
      {"Number.parseInt(1, 2, 3)", "ERROR 2135"},
      {"String.raw('a')", "ERROR 2095"},
      {"'abc'.toString()", "ERROR 2820"},
      {"'abc'.repeat()", "ERROR 2825"},
      {"[1].fill(1, 2, 3, 4)", "ERROR 2580"},
      {"[1].map(1)", "ERROR 2570"},
      {"(5).toString()", "\"5\""},
      {"undefined.toString()", "\"undefined\""},
      {"var x = 2.5; x.toString()", "\"2.5\""},
      {"(5).foo()", "ERROR 2145"},
      {"var f = function () {}; f.bar()", "undefined"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(run(c.script), c.expected) << c.script;
  }
}

TEST_F(Calls, MethodArgumentsAreEvaluatedBeforeTheReceiver) {
  EXPECT_EQ(run("var log = ''; function g() { log += 'g'; return 1; }"
                " function r() { log += 'r'; return 's'; } r().foo(g())"),
            "ERROR 2820");
  // No SetUp comes between, so log still holds what the failed script wrote. The g before the r
  // shows that the argument ran first, and that both ran before the missing method was reported.
  EXPECT_EQ(run("log"), "\"gr\"");
  SetUp();
  EXPECT_EQ(run("var log = ''; function g() { log += 'g'; return 1; } Math.foo(g())"),
            "ERROR 2115");
  EXPECT_EQ(run("log"), "\"g\"");
}

TEST_F(Calls, NumberAndStringCalledAsFunctions) {
  EXPECT_EQ(run("Number()"), "0");
  EXPECT_EQ(run("String()"), "\"\"");
  // Number and String use their first argument and leave further ones unevaluated, so f is not
  // called and hits stays 0 for the next run.
  run("var hits = 0; function f() { hits++; } String(1, f()); Number(2, f())");
  EXPECT_EQ(run("hits"), "0");
}

}  // namespace
}  // namespace zolk

// The global functions and constructors through scripts: Number, String,
// the URI functions, parseInt/parseFloat, eval, Error and Exception,
// Integer, Float, Array and `new` of the built-in class names.
#include "builtins/globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "engine/calls.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;
using testing_harness::run_value;

// Checks the built-in global functions and constructors, mostly with tables of a script and its
// expected text that go to expect_all. Where the text is not enough, a test takes the result's
// handle from run_value and looks at its kind, use count or cell. Tests on memory switch the store
// to the run phase, call the same work twice and compare the cells in use, so that what the first
// call sets up is not counted. Consecutive runs in a test share their variables until SetUp is
// called again.
class Globals : public testing_harness::ScriptTest {
};

TEST_F(Globals, Number) {
  // An empty text or a lone sign counts as 0. An exponent or a value beyond 32 bits gives a float:
  // 4294967296 is 2 to the power 32. The hex prefix is accepted in lower case, and surrounding
  // blanks are refused.
  const script_case cases[] = {
      {"Number('')", "0"},
      {"Number('+')", "0"},
      {"Number('-')", "0"},
      {"Number('42')", "42"},
      {"Number('-7')", "-7"},
      {"Number('+2.5')", "2.5"},
      {"Number('0x1A')", "26"},
      {"Number('1e3')", "1000.0"},
      {"Number('4294967296')", "4294967296.0"},
      {"Number(5)", "5"},
      {"Number(2.5)", "2.5"},
      {"Number(' 12')", "ERROR 2335"},
      {"Number('12px')", "ERROR 2335"},
      {"Number('0X1A')", "ERROR 2335"},
      {"Number('--5')", "ERROR 2335"},
      {"Number(true)", "ERROR 2335"},
      {"Number([1])", "ERROR 2335"},
      {"Number('1.2.3')", "ERROR 1405"},
      {"Number()", "0"},
      {"new Number()", "0"},
      {"new Number('9')", "9"},
      {"typeof Number('3')", "\"number\""},
  };
  expect_all(cases);
}

TEST_F(Globals, NumberGivesANewValue) {
  value_handle v = run_value("var n = 5; Number(n)");
  EXPECT_EQ(kind_of(v), value_kind::integer);
  // The cell held by n has a count of at least 1, so a count of 0 shows that the result is a
  // separate temporary.
  EXPECT_EQ(value_count(v), 0);  // not the variable's cell
  value_discard(v);
}

TEST_F(Globals, ATextTheNumberReaderRefusesIsNotCaught) {
  EXPECT_EQ(run("var r = 'none'; try { Number('1.2.3'); } catch (e) { r = 'caught'; } r"),
            "ERROR 1405");
  // The first script ended in an uncaught error, so the engine is reset before the next one. Error
  // 2335, raised by 'x', does reach the catch block, unlike 1405.
  SetUp();
  EXPECT_EQ(run("var r = 'none'; try { Number('x'); } catch (e) { r = 'caught'; } r"),
            "\"caught\"");
}

TEST_F(Globals, String) {
  // A string on its own is copied as it is, while strings inside an array or a hash are printed in
  // double quotes. Hash keys at the top level have no quotes.
  const script_case cases[] = {
      {"String(12)", "\"12\""},
      {"String(2.5)", "\"2.5\""},
      {"String('a')", "\"a\""},
      {"String(undefined)", "\"undefined\""},
      {"String(null)", "\"null\""},
      {"String([1, 'a'])", "\"[1,\"a\"]\""},
      {"String({k: 'v'})", "\"{k:\"v\"}\""},
      {"String()", "\"\""},
      {"new String()", "\"\""},
      {"new String(7)", "\"7\""},
  };
  expect_all(cases);
}

TEST_F(Globals, UriDecoding) {
  // A % with fewer than two characters after it is copied as it stands, but two characters that
  // are not hex digits raise 1510. %00 stays encoded. decodeURI also leaves the codes of reserved
  // characters such as ; / and # alone, while it does decode %20 and %41.
  const script_case cases[] = {
      {"decodeURIComponent('a%2')", "\"a%2\""},
      {"decodeURIComponent('%4')", "\"%4\""},
      {"decodeURIComponent('%41%4')", "\"A%4\""},
      {"decodeURIComponent('a%20b%2Fc')", "\"a b/c\""},
      {"decodeURIComponent('%e3%81%82')", "\"あ\""},
      {"decodeURIComponent('a%00b')", "\"a%00b\""},
      {"decodeURIComponent('%zz')", "ERROR 1510"},
      {"decodeURIComponent('%4g1')", "ERROR 1510"},
      {"decodeURIComponent('%41%zz')", "ERROR 1510"},
      {"decodeURI('%3B%41')", "\"%3BA\""},
      {"decodeURI('%2F%23%20')", "\"%2F%23 \""},
      {"decodeURI('plain')", "\"plain\""},
      {"decodeURI(5)", "ERROR 2340"},
      {"decodeURIComponent([1])", "ERROR 2340"},
  };
  expect_all(cases);
}

TEST_F(Globals, UriEncoding) {
  // Encoding works on UTF-8 bytes, so é becomes two codes, %C3%A9. encodeURI keeps / # ? = and &
  // where encodeURIComponent encodes / and #. A % is itself encoded, as %25, by both.
  const script_case cases[] = {
      {"encodeURIComponent('a b')", "\"a%20b\""},
      {"encodeURIComponent('é')", "\"%C3%A9\""},
      {"encodeURIComponent('a/b#c')", "\"a%2Fb%23c\""},
      {"encodeURIComponent(\"-_.!~*'()\")", "\"-_.!~*'()\""},
      {"encodeURI('a/b#c d?x=1&y')", "\"a/b#c%20d?x=1&y\""},
      {"encodeURI('<%>')", "\"%3C%25%3E\""},
      {"encodeURI(5)", "ERROR 2345"},
      {"encodeURIComponent('%')", "\"%25\""},
  };
  expect_all(cases);
}

TEST_F(Globals, UriFunctionsReturnTheirArgumentWhenNothingChanges) {
  value_handle v = run_value("var s = 'abc'; encodeURIComponent(s)");
  // Compares handles: with nothing to encode, the result is the very value that the variable s
  // holds.
  EXPECT_EQ(v, variable_table.slots[global_find(atom_intern_text("s", 1))].value);
  v = run_value("decodeURI(s)");
  EXPECT_EQ(v, variable_table.slots[global_find(atom_intern_text("s", 1))].value);
}

TEST_F(Globals, UriFunctionsBeyondTheLocalOffsetList) {
  store_set_phase(store_phase::run);
  // Each of the 5000 spaces turns into the three characters %20, which gives 15000. With that many
  // places to change, a list of fixed local size would not do.
  EXPECT_EQ(run("var s = ''; for (var i = 0; i < 5000; i++) s += ' ';"
                " var e = encodeURIComponent(s); e.length"),
            "15000");
  // Uses s and e from the run before, so the engine must not be reset in between.
  EXPECT_EQ(run("var d = decodeURIComponent(e); d == s"), "true");
}

TEST_F(Globals, UriFunctionsFreeTheirTemporaries) {
  store_set_phase(store_phase::run);
  run("function work() { for (var i = 0; i < 2000; i++) {"
      " decodeURIComponent(encodeURIComponent('a b' + i)); encodeURI('x' + i); } }");
  run("work()");
  // Taken after a first call, so that cells the first call leaves in use for good do not count. A
  // single cell lost per pass would show up as 2000.
  int32_t before = cells_used();
  run("work()");
  EXPECT_LE(cells_used() - before, 4);
}

TEST_F(Globals, ParseIntAndParseFloat) {
  // Reading stops at the first character that does not fit and keeps what came before. 'ff' in
  // base 16 is 15 * 16 + 15 = 255.
  const script_case cases[] = {
      {"parseInt('42px')", "42"},
      {"parseInt('ff', 16)", "255"},
      {"parseInt('x')", "NaN"},
      {"parseFloat('2.5e1x')", "25.0"},
      {"parseFloat('x')", "NaN"},
  };
  expect_all(cases);
}

TEST_F(Globals, Eval) {
  // With "1+1" the text is 252 + 3 = 255 bytes, the longest that eval accepts. With "11+1" it is
  // 256 and raises 2357.
  std::string text252(252, ' ');
  const std::string at_limit = "eval('" + text252 + "1+1')";  // 255 bytes of text
  const std::string over_limit = "eval('" + text252 + "11+1')";
  // The text runs in the caller's scope: it reads the parameter a of f, and its return leaves g
  // with 7. A text without statements comes back as a string, as '' and ';;' show. Two rows keep
  // pointers into at_limit and over_limit, so those strings must outlive the table.
  const script_case cases[] = {
      {"eval('1+2')", "3"},
      {"eval('var q = 4; q * 2')", "8"},
      {"eval('var q = 4;'); q", "4"},
      {"function f(a) { return eval('a + 1'); } f(2)", "3"},
      {"eval('\"abc\"')", "\"abc\""},
      {"eval('[1, [2]]')", "[1,[2]]"},
      {"eval('')", "\"\""},
      {"eval(';;')", "\";;\""},
      {"eval(5)", "ERROR 2350"},
      {at_limit.c_str(), "2"},
      {over_limit.c_str(), "ERROR 2357"},
      {"var r; try { eval('throw \"x\"'); } catch (e) { r = e; } r", "\"x\""},
      {"function g() { eval('return 7'); return 1; } g()", "7"},
      {"var s = 'eval(s)'; eval(s)", "ERROR 2160"},
  };
  expect_all(cases);
  expect_top_level();
}

TEST_F(Globals, EvalKeepsTheValuesThatLeaveIt) {
  store_set_phase(store_phase::run);  // freed cells are handed out again
  // The arrays built for z would take over the cells of [1, [2]] if eval released the returned
  // value on its way out. The next two scripts do the same for a thrown value and for a plain
  // result.
  EXPECT_EQ(run("function g() { eval('return [1, [2]]'); return 1; }"
                " var r = g(); var n = 5; var z = [[n], [n], [n]]; r"),
            "[1,[2]]");
  EXPECT_EQ(run("var t; try { eval('throw [\"x\", [1]]'); } catch (e) { t = e; }"
                " var n = 7; var y = [[n], [n], [n]]; t"),
            "[\"x\",[1]]");
  EXPECT_EQ(run("var v = eval('[\"a\", [2]]'); var n = 9; var w = [[n], [n], [n]]; v"), "[\"a\",[2]]");
  expect_top_level();
}

TEST_F(Globals, EvalParseErrorsAreNotCaught) {
  // As a parse error, 1125 passes the script's try block, while a value thrown inside the text is
  // caught, as the Eval test shows.
  EXPECT_EQ(run("var r = 'none'; try { eval('1 +'); } catch (e) { r = 'caught'; } r"),
            "ERROR 1125");
}

TEST_F(Globals, EvalTextsAreNoStepPoints) {
  uint8_t every_opcode[128];
  // Marks each opcode below 128 as a step point, so a missing mark can come only from the way the
  // text was run.
  std::memset(every_opcode, 1, sizeof every_opcode);
  g_store.step_table = every_opcode;
  value_handle direct = run_value("var f = function () { return 1; }; f");
  value_handle evaluated = run_value("eval('var g = function () { return 1; }; g')");
  // The table is a local array, so the global pointer must be cleared before the test returns.
  g_store.step_table = nullptr;
  ASSERT_EQ(kind_of(direct), value_kind::function);
  ASSERT_EQ(kind_of(evaluated), value_kind::function);
  uint32_t direct_body = cell_as<function_cell>(direct)->body;
  uint32_t evaluated_body = cell_as<function_cell>(evaluated)->body;
  // Operand 0 of the body is its first statement, here the return, whose step bits are compared
  // below.
  uint32_t direct_statement = node_operand(cell_as<op_node>(direct_body), 0);
  uint32_t evaluated_statement = node_operand(cell_as<op_node>(evaluated_body), 0);
  EXPECT_EQ(cell_as<op_node>(direct_statement)->step & step_no_point, 0);
  EXPECT_EQ(cell_as<op_node>(evaluated_statement)->step & step_no_point, step_no_point);
}

TEST_F(Globals, EvalResultLeavesAsATemporary) {
  value_handle v = run_value("eval('[1, 2]')");
  ASSERT_EQ(kind_of(v), value_kind::array);
  // Nothing holds the array after eval returns, so the caller has to discard it. The loop below
  // checks that a script which ignores the result frees it as well.
  EXPECT_EQ(value_count(v), 0);
  value_discard(v);
  store_set_phase(store_phase::run);
  run("function work() { for (var i = 0; i < 500; i++) { eval('[i, \"a\"]'); } }");
  run("work()");
  int32_t before = cells_used();
  run("work()");
  EXPECT_LE(cells_used() - before, 4);
}

// What one script should produce, taken apart into the form of the code, the code and the message.
// The code is compared as text even in number form, so 5 is written "5".
struct error_case {
  const char* script;
  uint8_t form;
  const char* code;
  const char* message;
};

TEST_F(Globals, ErrorAndException) {
  // The type of the second argument picks the form: an integer gives a number code, a string a
  // text code, and no argument gives none with an empty code.
  const error_case cases[] = {
      {"Error('m', 5)", error_code_number, "5", "m"},
      {"Error('m', -12)", error_code_number, "-12", "m"},
      {"Error('m', 'E1')", error_code_text, "E1", "m"},
      {"Error('boom')", error_code_none, "", "boom"},
      {"Exception('x', 2)", error_code_number, "2", "x"},
      {"new Error('n', 'c')", error_code_text, "c", "n"},
      {"new Exception('e')", error_code_none, "", "e"},
      {"var r; try { throw Error('t', 9); } catch (e) { r = e; } r", error_code_number, "9", "t"},
  };
  for (const auto& c : cases) {
    // Each script is evaluated here and not through expect_all, so the reset between cases has to
    // be done by hand.
    SetUp();
    value_handle v = run_value(c.script);
    ASSERT_EQ(kind_of(v), value_kind::error) << c.script;
    uint32_t length;
    EXPECT_EQ(error_code_form(v), c.form) << c.script;
    const char* code = error_code_of(v, &length);
    EXPECT_EQ(std::string(code, length), c.code) << c.script;
    // Overwrites the length of the code, which is why the code is compared before this call.
    const char* message = error_message_of(v, &length);
    EXPECT_EQ(std::string(message, length), c.message) << c.script;
  }
  // A float is no valid code, and the message has to be a string.
  const script_case refused[] = {
      {"Error('m', 1.5)", "ERROR 2360"},
      {"Error(5)", "ERROR 2360"},
      {"Exception('m', [1])", "ERROR 2360"},
      {"new Error(null)", "ERROR 2360"},
  };
  expect_all(refused);
}

TEST_F(Globals, IntegerAndFloat) {
  // Integer cuts off the fraction, so 3.75 gives 3. Float turns an integer into a float, which
  // prints as 2.0.
  const script_case cases[] = {
      {"Integer()", "0"},
      {"Integer('12')", "12"},
      {"Integer(3.75)", "3"},
      {"new Integer()", "0"},
      {"new Integer('7')", "7"},
      {"Float()", "0.0"},
      {"Float(2)", "2.0"},
      {"new Float()", "0.0"},
      {"new Float('1.5')", "1.5"},
  };
  expect_all(cases);
}

TEST_F(Globals, IntegerAndFloatRefuseTwoOperands) {
  const std::pair<uint8_t, const char*> cases[] = {{op_Integer, "2375"}, {op_Float, "2380"}};
  for (const auto& c : cases) {
    uint32_t operands[2] = {integer_create(1), integer_create(2)};
    // The node is built by hand to give the operation one operand too many. It is retained so that
    // it stays alive until the release after the error.
    value_handle node = value_retain(node_create(c.first, 2, operands, 0));
    testing_harness::raised_jump r = testing_harness::raised_by([&] { eval_value(node); });
    EXPECT_TRUE(r.raised) << "no error";
    EXPECT_EQ(r.code, c.second);
    value_release(node);
  }
}

TEST_F(Globals, Array) {
  // A single number becomes an element and not a length, so new Array(5) holds one 5. Array and
  // hash arguments are copied: changing a[0] or h.k[0] afterwards leaves b as it was.
  const script_case cases[] = {
      {"new Array(5)", "[5]"},
      {"Array()", "[]"},
      {"new Array()", "[]"},
      {"Array(1, 'a', [2, {k: 3}])", "[1,\"a\",[2,{'k':3}]]"},
      {"var a = [1]; var b = Array(a); a[0] = 9; b", "[[1]]"},
      {"var h = {k: [1]}; var b = new Array(h); h.k[0] = 2; b", "[{'k':[1]}]"},
      {"Array(1).length", "1"},
      {"Array(true)", "ERROR 1420"},
  };
  expect_all(cases);
}

TEST_F(Globals, ArrayCapacity) {
  value_handle v = run_value("Array(1, 2, 3)");
  ASSERT_EQ(kind_of(v), value_kind::array);
  EXPECT_EQ(cell_as<array_cell>(v)->count, 3u);
  // Room for the 3 elements and 10 more, as for an array literal.
  EXPECT_EQ(cell_as<array_cell>(v)->capacity, 13u);
  value_discard(v);
}

TEST_F(Globals, New) {
  // Hash is an ordinary name here: new Hash() raises 2370 until the script gives the name a
  // function, and typeof then reports that name for the new object. An object that the constructor
  // itself returns still counts as an instance of C.
  const script_case cases[] = {
      {"new Hash()", "ERROR 2370"},
      {"Hash(1)", "ERROR 2155"},
      {"var Hash = function () { this.k = 1; }; new Hash()", "{'k':1}"},
      {"var Hash = function () { this.k = 1; }; var h = new Hash(); typeof h", "\"Hash\""},
      {"function C() { return {a: 1}; } var o = new C(); o instanceof C", "true"},
      {"typeof new Date()", "\"object\""},
      {"var r = new RegExp('a+', 'g'); r.source", "\"a+\""},
  };
  expect_all(cases);
  expect_top_level();
}

TEST_F(Globals, NewDateRunsTheDateConstructor) {
  // The table above shows that typeof gives "object" for a date, so the kind is checked on the
  // value itself.
  value_handle v = run_value("new Date(2020, 0, 2)");
  EXPECT_EQ(kind_of(v), value_kind::date);
  value_discard(v);
}

}  // namespace
}  // namespace zolk

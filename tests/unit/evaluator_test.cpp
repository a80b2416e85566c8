// The evaluator core: dispatch, recorded positions, variables, literals,
// template strings and truthiness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using zolk::testing_harness::run;
using zolk::testing_harness::run_value;

namespace {

// Feeds scripts and hand-built nodes to the evaluator and compares printed results, handles, use
// counts and error codes. The engine is reset before each test. Scripts go through run, which
// gives the result as text, with strings in double quotes and a raised error as "ERROR" and its
// code. Nodes are built by hand where a test needs an opcode, a position or a handle that it must
// control itself. Variable lookups leave their findings in shared globals such as value_ptr and
// value_ptr_const, which the tests read straight after a run.
class Evaluator : public ::testing::Test {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }

  static name_atom atom(const char* name) {
    return atom_intern_text(name, static_cast<uint32_t>(std::strlen(name)));
  }
  // Evaluates under raised_by, so the jump ends here and its message can be searched for the code.
  static std::string raised_message(value_handle v) {
    return testing_harness::raised_by([&] { eval_value(v); }).message;
  }
};

// ---- dispatch and positions ----

TEST_F(Evaluator, RecordsTheModuleAndPositionOfTheNode) {
  g_store.module_index = 2;
  uint32_t operands[2] = {integer_create(1), float_create(1.5)};
  // The top bit is not part of the position, and the position recorded below must come out without
  // it.
  value_handle node = node_create(op_bitand, 2, operands, make_position(3, 5) | 0x80000000u);
  raised_message(node);
  EXPECT_EQ(g_errors.module_index, 2);
  EXPECT_EQ(g_errors.position, make_position(3, 5));
}

TEST_F(Evaluator, OperationsWithoutHandlersRaiseANamedError) {
  value_handle node = node_create(op_unused190, 0, nullptr, 0);
  std::string message = raised_message(node);
  EXPECT_NE(message.find("EVAL ERROR 2000"), std::string::npos) << message;
  EXPECT_NE(message.find("op190"), std::string::npos) << message;
  value_handle odd = node_create(op_add, 0, nullptr, 0);
  // The node is created with a valid opcode and changed afterwards, so node_create does not see
  // the number 50.
  cell_as<op_node>(odd)->opcode = 50;  // no operation at all
  EXPECT_NE(raised_message(odd).find("EVAL ERROR 2000"), std::string::npos);
  EXPECT_NE(raised_message(node_create(op_dbg_forbidden, 0, nullptr, 0)).find("EVAL ERROR 1860"),
            std::string::npos);
}

TEST_F(Evaluator, HandlesThatAreNoValues) {
  void* p;
  block_handle b = block_alloc(16, &p);
  *static_cast<uint8_t*>(p) = header_of(0, value_kind::sql_object);
  std::string message = raised_message(make_handle(value_kind::sql_object, b));
  EXPECT_NE(message.find("EVAL ERROR 2015"), std::string::npos);
  EXPECT_NE(message.find("'SQL_Object'"), std::string::npos);
  EXPECT_NE(raised_message(h_no_value).find("EVAL ERROR 2522"), std::string::npos);
}

TEST_F(Evaluator, FinishedValuesAreThemselves) {
  value_handle i = integer_create(1);
  value_handle f = float_create(1.0);
  value_handle s = string_create("s", 1);
  EXPECT_EQ(eval_value(i), i);
  EXPECT_EQ(eval_value(f), f);
  EXPECT_EQ(eval_value(s), s);
  // Handles are compared, not numbers, so h_nan equals itself here.
  for (value_handle c : {h_undefined, h_true, h_false, h_null, h_nan}) EXPECT_EQ(eval_value(c), c);
}

// ---- variables ----

TEST_F(Evaluator, AnUnknownNameBecomesAnUndefinedGlobal) {
  EXPECT_EQ(global_find(atom("x")), -1);
  // Reading the name is what creates the slot: the lookup gives -1 before this line and a valid
  // index after it.
  EXPECT_EQ(run("x"), "undefined");
  int32_t slot = global_find(atom("x"));
  ASSERT_GE(slot, 0);
  // value_ptr tells where the last variable was found, first the kind of place and then the index
  // in it.
  EXPECT_EQ(value_ptr.type, place_type::global_slot);
  EXPECT_EQ(value_ptr.index, static_cast<uint32_t>(slot));
  EXPECT_STREQ(var_last_name_text(), "x");
}

TEST_F(Evaluator, ALocalShadowsTheGlobalWhileItsScopeLasts) {
  var_set(atom("v"), value_retain(integer_create(1)));
  local_stack.block_depth = 1;
  // Lookup sees local slots from function_base upwards. Slots start at 1, so the local pushed next
  // is visible.
  local_stack.function_base = 1;
  // The const bit travels in the same word as the name. Lookup has to ignore it when matching and
  // report it through value_ptr_const.
  uint32_t slot = local_push(atom("v") | var_const_bit, value_retain(integer_create(2)));
  EXPECT_EQ(run("v"), "2");
  EXPECT_EQ(value_ptr.type, place_type::local_slot);
  EXPECT_EQ(value_ptr.index, slot);
  EXPECT_EQ(value_ptr_const, 1);
  local_pop_to(0);
  local_stack.block_depth = 0;
  local_stack.function_base = 0;
  EXPECT_EQ(run("v"), "1");
  // Finding the global must also clear the const flag that the local left behind.
  EXPECT_EQ(value_ptr_const, 0);
}

TEST_F(Evaluator, LocalsBelowTheFunctionBaseAreNotSeen) {
  local_stack.block_depth = 1;
  local_push(atom("w"), value_retain(integer_create(7)));  // the caller's
  // One above the top slot, which leaves the function without visible locals.
  local_stack.function_base = local_stack.top + 1;
  EXPECT_EQ(run("w"), "undefined");
  local_pop_to(0);
}

TEST_F(Evaluator, ManyGlobalsAreFoundThroughTheIndex) {
  for (int i = 0; i < 3000; i++) {
    std::string name = "g" + std::to_string(i);
    var_set(atom(name.c_str()), value_retain(integer_create(i)));
  }
  EXPECT_EQ(run("g0 + g1234 + g2999"), std::to_string(0 + 1234 + 2999));
  // Shows that the table has grown to hold the 3000 names, so the lookups above also cover entries
  // added after the growth.
  EXPECT_GE(variable_table.capacity, 3000u);
  var_set(atom("g1234"), value_retain(integer_create(-1)));  // rebinds the slot
  EXPECT_EQ(run("g1234"), "-1");
}

TEST_F(Evaluator, TheTopmostGlobalSlotCounts) {
  name_atom a = atom("twice");
  // global_append adds a slot even when the name exists already, while var_set reuses the slot.
  int32_t first = global_append(a, integer_create(1));
  int32_t second = global_append(a, integer_create(2));
  EXPECT_EQ(global_find(a), second);
  EXPECT_EQ(run("twice"), "2");
  // A lowered last index (the debugger's window) hides the upper slot.
  int32_t saved = variable_table.last;
  // The upper slot keeps its contents, so restoring the index is enough to bring it back.
  variable_table.last = second - 1;
  EXPECT_EQ(global_find(a), first);
  variable_table.last = saved;
  EXPECT_EQ(global_find(a), second);
}

TEST_F(Evaluator, LocalStackGrowsAndPopsReleasingValues) {
  value_handle held = value_retain(string_create("kept", 4));
  // The pushes share one string, which exercises stack growth without creating 1500 values.
  for (uint32_t i = 0; i < 1500; i++) local_push(atom("l"), value_retain(held));
  EXPECT_GE(local_stack.capacity, 1500u);
  EXPECT_EQ(value_count(held), 15);  // saturated long ago: never freed
  local_pop_to(0);
  EXPECT_EQ(local_stack.top, 0u);
  value_handle once = integer_create(3);
  // The retain takes the count from 0 to 1. Popping brings it back to 0 and frees the cell, which
  // its header then shows.
  local_push(atom("l"), value_retain(once));
  local_pop_to(0);
  EXPECT_EQ(cell_ptr(once)->header, free_cell_header);
}

// ---- literals ----

TEST_F(Evaluator, ConstantLiteralsAreShared) {
  value_handle literal = testing_harness::parse_one("[1, 'a', 2.5]");
  // A literal made of numbers and strings alone evaluates to its own handle, so repeated
  // evaluation gives the same array and not a copy.
  EXPECT_EQ(eval_value(literal), literal);
  EXPECT_EQ(eval_value(literal), literal);
  value_handle group = testing_harness::parse_one("({a: 1, b: [2]})");
  // The parentheses become a node of their own, with the hash as operand 0.
  value_handle hash = node_operand(cell_as<op_node>(group), 0);
  ASSERT_EQ(kind_of(hash), value_kind::hash);
  EXPECT_EQ(eval_value(hash), hash);
}

TEST_F(Evaluator, LiteralsWithExpressionsAreBuiltAnew) {
  var_set(atom("y"), value_retain(integer_create(5)));
  value_handle literal = testing_harness::parse_one("[1, y, [y + 1], {k: y}]");
  // Retained so that the first array stays alive during the second evaluation. This is also the
  // one count that value_count reports below.
  value_handle first = value_retain(eval_value(literal));
  value_handle second = eval_value(literal);
  EXPECT_NE(first, literal);
  EXPECT_NE(first, second);
  EXPECT_EQ(testing_harness::quoted_text(first), "[1,5,[6],{'k':5}]");
  // Room for the 4 elements and 10 more.
  EXPECT_EQ(cell_as<array_cell>(first)->capacity, 14u);
  EXPECT_EQ(value_count(first), 1);
  value_discard(second);
}

TEST_F(Evaluator, AConstantInsideMakesALiteralDynamic) {
  // Unlike a number or a string, true makes the array count as an expression, so a new one is
  // built although its text is the same.
  value_handle literal = testing_harness::parse_one("[true]");
  value_handle v = eval_value(literal);
  EXPECT_NE(v, literal);
  EXPECT_EQ(testing_harness::quoted_text(v), "[true]");
}

TEST_F(Evaluator, ACyclicLiteralStopsAtTheNestingLimit) {
  value_handle literal = testing_harness::parse_one("[x, 1]");
  // Puts the array into itself. The x in the other element makes the literal dynamic, so
  // evaluation descends into the elements and would not end without the limit.
  block_as<uint32_t>(cell_as<array_cell>(literal)->elements)[1] = literal;
  EXPECT_NE(raised_message(literal).find("EVAL ERROR 2527"), std::string::npos);
}

// ---- template strings ----

TEST_F(Evaluator, TemplateStrings) {
  // An escaped ${ stays in the text with its backslash, and several statements give the value of
  // the last one. A missing closing brace and an escaped brace inside the expression both raise
  // 2010.
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"`a${1+1}b`", "\"a2b\""},
      {"`\\${x}`", "\"\\${x}\""},
      {"s = 'str'; `<${s}>`", "\"<str>\""},
      {"`${1}-${2.5}-${[1, 'x']}`", "\"1-2.5-[1,x]\""},
      {"`plain`", "\"plain\""},
      {"`${1; 2}`", "\"2\""},
      {"`a${1`", "ERROR 2010"},
      {"`${'\\}'}`", "ERROR 2010"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(Evaluator, TemplateExpressionLimit) {
  // The digit and 510 spaces make 511 bytes, the longest expression accepted. One more space
  // raises 2005.
  std::string expression(511, ' ');
  expression[0] = '1';
  EXPECT_EQ(run("`${" + expression + "}`"), "\"1\"");
  EXPECT_EQ(run("`${" + expression + " }`"), "ERROR 2005");
}

TEST_F(Evaluator, LongTemplateOutput) {
  // The result is 5000 + 1 + 5000 = 10001 bytes long.
  std::string text(5000, 'q');
  EXPECT_EQ(run("`" + text + "${1}" + text + "`"), "\"" + text + "1" + text + "\"");
}

// ---- truthiness ----

TEST_F(Evaluator, Truthiness) {
  // Several rows differ from JavaScript: empty arrays and hashes are false, and so is NaN as a
  // name, while 5.5 % 0 is true.
  const struct {
    const char* script;
    int truth;
  } cases[] = {
      {"''", 0},   {"'0'", 1},  {"0", 0},      {"0.0", 0},     {"[]", 0},    {"({})", 0},
      {"null", 0}, {"NaN", 0},  {"5.5 % 0", 1}, {"[0]", 1},    {"({a: 0})", 1}, {"true", 1},
      {"false", 0}, {"undefined", 0}, {"1", 1}, {"-1", 1},    {"0.5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(value_truthy(run_value(c.script)), c.truth) << c.script;
  value_handle date;
  // The date and the function are bare cells without contents, so their truth rests on the kind
  // alone.
  cell_alloc(value_kind::date, &date, 0);
  value_handle function;
  cell_alloc(value_kind::function, &function, 0);
  EXPECT_EQ(value_truthy(date), 1);
  EXPECT_EQ(value_truthy(function), 1);
  EXPECT_EQ(value_truthy(atom("a_name")), 0);
  EXPECT_EQ(value_truthy(h_no_value), 0);
}

TEST_F(Evaluator, CommaAndConditional) {
  EXPECT_EQ(run("(1, 'a', 3)"), "3");
  EXPECT_EQ(run("()"), "undefined");
  EXPECT_EQ(run("0 ? x1 : 'no'"), "\"no\"");
  EXPECT_EQ(global_find(atom("x1")), -1);  // the branch not taken is not evaluated
  // The result is the constant false, not the left operand 0 as in JavaScript.
  EXPECT_EQ(run("0 && y1"), "false");
  EXPECT_EQ(global_find(atom("y1")), -1);
}

}  // namespace

// The statement parser: every statement form, its errors, declarations,
// function cells, blocks, switch tables and step bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/statement_parser.h"
#include "engine/variables.h"
#include "tests/unit/parser_test_support.h"

using namespace zolk;
using zolk_test::ParserTest;
using zolk_test::text_case;

namespace {

// Fixture for the statement parser tests. Most tests pair a script text with the exact printed
// tree of its statements or the exact error text, and the rest take the node built for one
// statement and check its operands, counts, position and step byte. The only helper added here
// tells whether a declaration reached the global table.
class StatementParser : public ParserTest {
 protected:
  // Looks the name up by its atom, so the text is interned first. Index 0 counts as found; only a
  // negative index means the name was not declared.
  bool is_global(const char* name) {
    return global_find(atom_intern_text(name, static_cast<uint32_t>(std::strlen(name)))) >= 0;
  }
};

// Top-level statements print separated by "; ", and a brace group prints as one block node. The
// cases also fix where a terminator may be left out: before a closing brace, after the condition
// of do-while, and at the end of the text. Empty statements leave no node, so ";;a;;" gives just
// a. The call to elsewhere shows that else is matched as a whole word.
TEST_F(StatementParser, StatementForms) {
  const text_case cases[] = {
      {"if (a) b; else c;", "(if a b c)"},
      {"if (a) b; elsewhere();", "(if a b); (call elsewhere)"},
      {"if (a) { b; } else if (c) d; else e;", "(if a (block b) (if c d e))"},
      {"if (a)\n b;\nelse\n c;", "(if a b c)"},
      {"while (i < 3) i++;", "(while (< i 3) (x++ i))"},
      {"do x++; while (a);", "(do (x++ x) a)"},
      {"do { x++ } while (a) y", "(do (block (x++ x)) a); y"},
      {"throw e;", "(throw e)"},
      {"break;", "(break)"},
      {"continue;", "(continue)"},
      {"return;", "(return)"},
      {"return a + 1;", "(return (+ a 1))"},
      {"{ a; b; }", "(block a b)"},
      {"{}", "(block)"},
      {";;a;;", "a"},
      {"x = 1;\ny = 2", "(= x 1); (= y 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

// The whole message is compared, number and quoted text alike. Some messages rebuild the statement
// from its keyword, a space and the remaining text, so "while a;" is quoted with two spaces.
// Unlike an expression, break needs its semicolon even at the end of the text. The condition of if
// and the values of throw and return must be a single expression, not a comma list.
TEST_F(StatementParser, StatementErrors) {
  const text_case cases[] = {
      {"a b;", "PARSE 1000 ステートメント不正 'a b;'"},
      // A line end does not end a statement.
      {"x = 1\ny = 2", "PARSE 1000 ステートメント不正 'x = 1'"},
      {"if a b;", "PARSE 1075 ステートメント不正 'if a b;"},
      {"if (a, b) c;", "PARSE 1075 ステートメント不正 'if (a, b) c;"},
      {"if () c;", "PARSE 1075 ステートメント不正 'if () c;"},
      {"while a;", "PARSE 1080 ステートメント不正 'while  a;"},
      {"do x; until (a);", "PARSE 1085 ステートメント不正 'do  until (a);"},
      {"do x; while a;", "PARSE 1085 ステートメント不正 'do ... while a;"},
      {"throw;", "PARSE 1100 ステートメント不正 'throw;'"},
      {"throw a, b;", "PARSE 1100 ステートメント不正 'throw a, b;'"},
      {"break }", "PARSE 1105 ステートメント不正 'break }'"},
      {"break", "PARSE 1105 ステートメント不正 'break'"},
      {"continue x;", "PARSE 1110 ステートメント不正 'continue x;'"},
      {"return a, b;", "PARSE 1115 ステートメント不正 'return a, b;'"},
      {"{ a;", "PARSE 1145 ステートメント不正 '{  a;'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// A counting loop prints as an initial list, a condition, a step list and a body. A leading var
// becomes one var node holding its whole list, while plain expressions stay separate items. The
// step may be missing together with the semicolon before it. A loop variable written without a
// keyword in the of form prints as let.
TEST_F(StatementParser, ForForms) {
  const text_case cases[] = {
      {"for (var i = 0, j = 1; i < 3; i++, j++) {}",
       "(for ((var (= i 0) (= j 1))) (< i 3) ((x++ i) (x++ j)) (block))"},
      {"for (i = 0; i < 3; i++) f(i);", "(for ((= i 0)) (< i 3) ((x++ i)) (call f i))"},
      {"for (; i < 3;) {}", "(for () (< i 3) () (block))"},
      {"for (i = 0; i < 3) {}", "(for ((= i 0)) (< i 3) () (block))"},
      {"for (let x of list) f(x);", "(for-of let x list (call f x))"},
      {"for (x of list) {}", "(for-of let x list (block))"},
      {"for (const k in h) {}", "(for-in const k h (block))"},
      {"for (var x of a.b) {}", "(for-of var x (. a b) (block))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

// Only var makes a loop variable global. Each name is used by a single loop, so a name left by an
// earlier text can't satisfy a later check.
TEST_F(StatementParser, ForDeclaresVarNames) {
  tree("for (var x of list) {}");
  EXPECT_TRUE(is_global("x"));
  tree("for (var i = 0, j = 1; i < 3; i++) {}");
  EXPECT_TRUE(is_global("i"));
  EXPECT_TRUE(is_global("j"));
  tree("for (let y of list) {}");
  EXPECT_FALSE(is_global("y"));
}

// The condition can't be empty, so both "for (;;)" and "(i = 0; ; i++)" are refused. In the of
// form the loop variable must be a name, and what is walked must be a single expression.
TEST_F(StatementParser, ForErrors) {
  const text_case cases[] = {
      {"for (;;) {}", "PARSE 1090 ステートメント不正 'for  (;;) {}'"},
      {"for (i = 0; ; i++) {}", "PARSE 1090 ステートメント不正 'for  (i = 0; ; i++) {}'"},
      {"for (x on y) {}", "PARSE 1090 ステートメント不正 'for  (x on y) {}'"},
      {"for (x of a, b) {}", "PARSE 1090 ステートメント不正 'for  (x of a, b) {}'"},
      {"for (1 of a) {}", "PARSE 1090 ステートメント不正 'for  (1 of a) {}'"},
      {"for x {}", "PARSE 1090 ステートメント不正 'for  x {}'"},
      {"for (i = 0; i < 1; i++ {}", "PARSE 1090 ステートメント不正 'for  (i = 0; i < 1; i++ {}'"},
      // The head is split at its first ';', quotes or not.
      {"for (s = 'a;b'; s; ) {}", "PARSE 1010 JSON文字列不正"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// Checks the operand layout directly, since the printed tree would look the same if the items were
// packed in another way that the printer also understood.
TEST_F(StatementParser, ForNodeLayout) {
  value_handle h = statement("for (a, b; c; d) {}");
  const op_node* node = cell_as<op_node>(h);
  ASSERT_EQ(node->opcode, op_for_);
  ASSERT_EQ(node->count, 3);
  const uint32_t* ops = node_operands(node);
  // The two list lengths share one operand: initial items in the upper 16 bits, steps in the
  // lower. Here a and b make 2 and d makes 1. The items lie in one block as initial list,
  // condition, steps, so the condition is at index 2 and the step at index 3.
  EXPECT_EQ(ops[1], (2u << 16) | 1u);
  const uint32_t* items = block_as<uint32_t>(ops[0]);
  EXPECT_EQ(tree_text(items[2]), "c");
  EXPECT_EQ(tree_text(items[3]), "d");
  h = statement("for (const x of y) {}");
  // For the of form the fourth operand is 1 when the loop variable is const.
  EXPECT_EQ(node_operands(cell_as<op_node>(h))[3], 1u);
}

// The condition counts towards the limit too: 253 initial items and c make 254, which passes, and
// the step d makes 255, which is refused.
TEST_F(StatementParser, ForHeadHoldsAtMost254Items) {
  std::string init;
  for (int i = 0; i < 253; i++) init += i ? ",a" : "a";
  EXPECT_EQ(error("for (" + init + "; c; ) {}"), "no error");
  std::string e = error("for (" + init + "; c; d) {}");
  // Only the start of the message is compared, because the text built here is long; substr keeps a
  // failure report short.
  EXPECT_EQ(e.rfind("PARSE 1123 ", 0), 0u) << e.substr(0, 40);
}

// Either catch or finally may be left out, but the error cases that follow show that one of them
// is needed. No semicolon is needed after the last block.
TEST_F(StatementParser, TryForms) {
  const text_case cases[] = {
      {"try { a; } catch (e) { b; }", "(try (block a) (catch e (block b)))"},
      {"try { a; } catch (e) { b; } finally { c; }",
       "(try (block a) (catch e (block b)) (finally (block c)))"},
      {"try { a; } finally { c; }", "(try (block a) (finally (block c)))"},
      {"try {} catch (e) {} x", "(try (block) (catch e (block))); x"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
  value_handle h = statement("try { a; } finally { c; }");
  // A try without a catch still has the catch operand, set to 0, so code that reads the node must
  // test it before using it.
  EXPECT_EQ(node_operands(cell_as<op_node>(h))[1], 0u);
}

// Parts already read are shortened to "..." in the message, so the quoted text shows how far the
// parser got. Every part needs a brace block, and catch takes exactly one plain name.
TEST_F(StatementParser, TryErrors) {
  const text_case cases[] = {
      {"try a;", "PARSE 1095 ステートメント不正 in 'try a;'"},
      {"try { a; } x;", "PARSE 1095 ステートメント不正 in 'try ...  x;'"},
      // A catch without its parentheses is an unclosed list.
      {"try { a; } catch e {}", "PARSE 1130 ステートメント不正 (')'なし) (e {}"},
      {"try { } catch { }", "PARSE 1130 ステートメント不正 (')'なし) ({ }"},
      {"try { a; } catch (e, f) {}", "PARSE 1095 ステートメント不正 in 'try ... catch {}'"},
      {"try { a; } catch (1) {}", "PARSE 1095 ステートメント不正 in 'try ... catch {}'"},
      {"try { a; } catch (e) x", "PARSE 1095 ステートメント不正 in 'try ... catch x'"},
      {"try { a; } finally x", "PARSE 1095 ステートメント不正 in 'try ... finally x'"},
      {"try { a; } catch (e {}", "PARSE 1130 ステートメント不正 (')'なし) (e {}"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// A function prints as its parameters, its locals and its body, and a named definition is an
// assignment of that function to the name. A var declared twice is listed once. A nested
// function's name is a local of the function around it, as with g beside x, while y belongs to g
// alone. A definition ends at its closing brace, so g() may follow directly.
TEST_F(StatementParser, FunctionDefinitions) {
  const text_case cases[] = {
      {"function f(a, b = 2) {}", "(= f (function (a (= b 2)) () (block)))"},
      {"function f() { var x; var x; return x; }",
       "(= f (function () (x) (block (var x) (var x) (return x))))"},
      {"function f() { var x; function g() { var y; } }",
       "(= f (function () (x g) (block (var x) (= g (function () (y) (block (var y)))))))"},
      {"x = function () { return 1; }", "(= x (function () () (block (return 1))))"},
      {"function f() {} g()", "(= f (function () () (block))); (call g)"},
      {"function _a1() {}", "(= _a1 (function () () (block)))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

// Names such as max and Date can't be redefined and have their own error number. A parameter must
// be a plain name, with or without a default, so both 1 and a.b are refused. A function expression
// must end its expression: the "+ 1" after it is reported by itself.
TEST_F(StatementParser, FunctionErrors) {
  const text_case cases[] = {
      {"function max(a, b) {}", "PARSE 1040 関数名不正 'function max(a, b) {}'"},
      {"function Date() {}", "PARSE 1040 関数名不正 'function Date() {}'"},
      {"function f a", "PARSE 1050 フォーマット不正 'function f a'"},
      {"function f(1) {}", "PARSE 1050 フォーマット不正 'function f(1) {}'"},
      {"function f(a.b) {}", "PARSE 1050 フォーマット不正 'function f(a.b) {}'"},
      {"function f() x", "PARSE 1050 フォーマット不正 'function f() x'"},
      {"function f(a", "PARSE 1050 フォーマット不正 'function f(a'"},
      {"x = function () { return 1; } + 1", "PARSE 1125 フォーマット不正 '+ 1'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// Checks the function cell behind the assignment node: its counts, line range and names block.
TEST_F(StatementParser, FunctionCellLayout) {
  value_handle h = statement("function f(a, b = 2) {\n  var x;\n  let y;\n}");
  const op_node* assign = cell_as<op_node>(h);
  ASSERT_EQ(kind_of(assign->operand2), value_kind::function);
  const function_cell* f = cell_as<function_cell>(assign->operand2);
  EXPECT_EQ(f->param_count, 2);
  // Only var x is counted; let y is not among the function's locals.
  EXPECT_EQ(f->local_count, 1);
  EXPECT_EQ(f->first_line, 1);
  EXPECT_EQ(f->last_line, 4);
  EXPECT_EQ(f->module, 0);
  const uint32_t* names = block_as<uint32_t>(f->names);
  // Parameters come first in the names block and locals follow, so with a and b at 0 and 1 the
  // first local is at param_count, here 2.
  EXPECT_EQ(tree_text(names[2]), "x");
  EXPECT_EQ(value_count(f->body), 1);
  // The function's own name is declared where the definition stands, here at top level, while its
  // var stays inside.
  EXPECT_TRUE(is_global("f"));
  EXPECT_FALSE(is_global("x"));
  const function_cell* empty = cell_as<function_cell>(statement("x = function () {}"));
  (void)empty;
}

// With neither parameters nor locals the names field is 0, so readers must not take it for a
// block.
TEST_F(StatementParser, FunctionWithoutNamesHasNoNamesBlock) {
  value_handle h = cell_as<op_node>(statement("x = function () {}"))->operand2;
  EXPECT_EQ(cell_as<function_cell>(h)->names, 0u);
}

// 255 locals are accepted; w is the 256th and is refused. The message is matched by its prefix
// because the quoted function text is long.
TEST_F(StatementParser, TooManyLocalsAreRefused) {
  std::string body;
  for (int i = 0; i < 255; i++) body += "var v" + std::to_string(i) + ";";
  EXPECT_EQ(error("function f() {" + body + "}"), "no error");
  std::string e = error("function f() {" + body + "var w;}");
  EXPECT_EQ(e.rfind("PARSE 1052 関数内の変数が多すぎます 'function f()", 0), 0u) << e.substr(0, 60);
}

// The 256th name is refused where it is declared: what follows it is never
// read, and a huge body fails at once.
TEST_F(StatementParser, TooManyLocalsAreRefusedAsDeclared) {
  std::string body;
  for (int i = 0; i < 256; i++) body += "var v" + std::to_string(i) + ";\n";
  // The invalid "@@@" stands after all 256 declarations. If the count were checked only at the end
  // of the body, that text would be reached first and give a different error.
  std::string e = error("function f() {\n" + body + "@@@ }");
  EXPECT_EQ(e.rfind("PARSE 1052 関数内の変数が多すぎます 'function f()", 0), 0u) << e.substr(0, 60);
  EXPECT_EQ(g_errors.parse_line, 257u);
  std::string huge;
  // Far more names than the limit, to show that the refusal doesn't depend on reading the whole
  // body.
  for (int i = 0; i < 200000; i++) huge += "var v" + std::to_string(i) + ";\n";
  e = error("function g() {\n" + huge + "}");
  EXPECT_EQ(e.rfind("PARSE 1052 関数内の変数が多すぎます 'function g()", 0), 0u) << e.substr(0, 60);
  // Names of a nested function count there; its own name counts outside.
  std::string inner;
  // The inner function sits exactly at the limit with 255 names. The outer one has 254 and the
  // name h, also 255, so both pass. Adding x brings the outer function to 256, and the error names
  // f, not h.
  for (int i = 0; i < 255; i++) inner += "var w" + std::to_string(i) + ";";
  std::string outer;
  for (int i = 0; i < 254; i++) outer += "var v" + std::to_string(i) + ";";
  EXPECT_EQ(error("function f() {" + outer + "function h() {" + inner + "} }"), "no error");
  e = error("function f() {" + outer + "var x; function h() {" + inner + "} }");
  EXPECT_EQ(e.rfind("PARSE 1052 関数内の変数が多すぎます 'function f()", 0), 0u) << e.substr(0, 60);
}

// Each statement gives one node with its keyword and all its declared items; items with a value
// print as assignments. The names a and b become global through var, while the let name x does
// not.
TEST_F(StatementParser, Declarations) {
  const text_case cases[] = {
      {"var a = 1, b;", "(var (= a 1) b)"},
      {"let x = 1;", "(let (= x 1))"},
      {"const c = 2, d = 3;", "(const (= c 2) (= d 3))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
  EXPECT_TRUE(is_global("a"));
  EXPECT_TRUE(is_global("b"));
  EXPECT_FALSE(is_global("x"));
}

// A let or const name may not repeat within its block, whether in a second statement or in the
// same list, and at top level it may not repeat a var. The message quotes from the offending
// statement to the end of the enclosing text, which is why the block cases end in a space: the
// closing brace is left out.
TEST_F(StatementParser, DeclarationErrors) {
  const text_case cases[] = {
      {"var;", "PARSE 1025 フォーマット不正 'var;'"},
      {"var a.b;", "PARSE 1025 フォーマット不正 'var a.b;'"},
      {"var a.b = 1;", "PARSE 1025 フォーマット不正 'var a.b = 1;'"},
      {"let 1;", "PARSE 1030 フォーマット不正 'let' in 'let 1;'"},
      {"const;", "PARSE 1030 フォーマット不正 'const' in 'const;'"},
      {"{ let x; let x; }", "PARSE 1035 'let'内で変数名の重複 'let x; '"},
      {"{ let x, x; }", "PARSE 1035 'let'内で変数名の重複 'let x, x; '"},
      {"var x; let x;", "PARSE 1035 'let'内で変数名の重複 'let x;'"},
      {"var y; const y = 1;", "PARSE 1035 'const'内で変数名の重複 'const y = 1;'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// The counterpart of the duplicate errors: a nested block, a sibling block and another function
// may each reuse the name. At top level even two let statements for the same name pass, unlike
// inside braces.
TEST_F(StatementParser, LetScopes) {
  EXPECT_EQ(error("{ let x; { let x; } }"), "no error");
  EXPECT_EQ(error("let x; let x;"), "no error");
  EXPECT_EQ(error("{ let x; } { let x; }"), "no error");
  EXPECT_EQ(error("function f() { let x; } function g() { let x; }"), "no error");
}

// Statements of all cases lie in one list, and each label stores where its part begins. In the
// first text a and break take places 0 and 1, so case 'b' starts at @2 and default at @3. Falling
// through needs nothing extra: two labels in a row simply share @0. An if with its branch takes
// one place.
TEST_F(StatementParser, Switch) {
  EXPECT_EQ(tree("switch (x) { case 1: a; break; case 'b': b; default: c; }"),
            "(switch x (case 1 @0) (case \"b\" @2) (default @3) (stmts a (break) b c))");
  EXPECT_EQ(tree("switch (x) { case 1: case 2: a = 1; }"),
            "(switch x (case 1 @0) (case 2 @0) (stmts (= a 1)))");
  EXPECT_EQ(tree("switch (x) { case 1: if (a) b; break; }"),
            "(switch x (case 1 @0) (stmts (if a b) (break)))");
  value_handle h = statement("switch (x) { case 1: a; default: b; }");
  const uint32_t* ops = node_operands(cell_as<op_node>(h));
  const case_entry* table = block_as<case_entry>(ops[1]);
  EXPECT_EQ(table[0].value, 3u);
  EXPECT_EQ(table[0].index, 2u);
  EXPECT_EQ(table[1].index, 1u);
  // This operand is 1 for the switch with a default and 0 for the one without.
  EXPECT_EQ(ops[3], 1u);
  h = statement("switch (x) { case 1: a; }");
  EXPECT_EQ(node_operands(cell_as<op_node>(h))[3], 0u);
}

// A switch needs at least one case besides default, and the last label must be followed by a
// statement. Braces directly after a label are not read as a block, so their content fails with
// 1140. The label undefined is refused like a malformed one.
TEST_F(StatementParser, SwitchErrors) {
  const text_case cases[] = {
      {"switch (x) { default: a; }", "PARSE 1160 ステートメント不正 'switch  (x) { default: a; }'"},
      {"switch (x) { case 1: }", "PARSE 1155 ステートメント不正 'switch  (x) { case 1: }'"},
      {"switch (x) { case 1: { a = 1; } }", "PARSE 1140 文字列のフォーマット不正 'a = 1; '"},
      {"switch (x) { case undefined: a; }",
       "PARSE 1160 ステートメント不正 'switch  (x) { case undefined: a; }'"},
      {"switch (x) { case 1 a; }", "PARSE 1160 ステートメント不正 'switch  (x) { case 1 a; }'"},
      {"switch x { case 1: a; }", "PARSE 1130 ステートメント不正 (')'なし) (x { case 1: a; }"},
      {"switch (x { case 1: a; }", "PARSE 1130 ステートメント不正 (')'なし) (x { case 1: a; }"},
      {"switch (x, y) { case 1: a; }",
       "PARSE 1160 ステートメント不正 'switch  (x, y) { case 1: a; }'"},
      {"switch (x) { case 1: a;", "PARSE 1160 ステートメント不正 'switch  (x) { case 1: a;'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// Both sides of the limit: 1022 labels pass and 1023 are refused.
TEST_F(StatementParser, SwitchCaseLimit) {
  // Gives each label its own number and its own statement, so the statement list grows along with
  // the labels.
  auto text = [](int labels) {
    std::string s = "switch (x) {";
    for (int i = 0; i < labels; i++) s += " case " + std::to_string(i) + ": a;";
    return s + " }";
  };
  EXPECT_EQ(error(text(1022)), "no error");
  std::string e = error(text(1023));
  EXPECT_EQ(e.rfind("PARSE 1150 switch文のcaseが多すぎます 'switch  (x) {", 0), 0u) << e.substr(0, 60);
}

// A block of 300 statements is too long for the count field, which holds the marker
// long_node_count instead. The real count then takes the place of the source position, so position
// must not be read as a line and column for such a node.
TEST_F(StatementParser, LongBlockKeepsItsCountInTheLastWord) {
  std::string text = "{";
  for (int i = 0; i < 300; i++) text += "a;";
  value_handle h = statement(text + "}");
  const op_node* node = cell_as<op_node>(h);
  EXPECT_EQ(node->count, long_node_count);
  EXPECT_EQ(node->position, 300u);
}

TEST_F(StatementParser, StatementPositions) {
  value_handle h = statement("\n\n  if (a) b;");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(3, 3));
}

// The step byte combines the module index with a flag for nodes where stepping does not stop. With
// module 5 the if node holds plain 5, and the addition in its branch holds 5 with step_no_point
// added.
TEST_F(StatementParser, StepBytesFollowTheStepTable) {
  g_store.module_index = 5;
  value_handle h = statement("if (a) b + 1;");
  const op_node* node = cell_as<op_node>(h);
  EXPECT_EQ(node->step, 5);  // if is a step point
  const op_node* add = cell_as<op_node>(node->operand2);
  EXPECT_EQ(add->step, 5 | step_no_point);
}

// Both switch and if are parsed here, and if is a step point in ordinary text, yet both carry
// step_no_point. The module index 2 is still kept in the byte.
TEST_F(StatementParser, RunTimeTextsHaveNoStepPoints) {
  g_store.module_index = 2;
  statement_list list;
  uint32_t storage[8];
  statement_list_init(&list, storage, 8);
  parse_run_time_text(writable("switch (x) { case 1: y = 1; } if (a) b;"), &list);
  ASSERT_EQ(list.count, 2);
  for (int32_t i = 0; i < list.count; i++) {
    EXPECT_EQ(cell_as<op_node>(list.items[i])->step, 2 | step_no_point);
    EXPECT_EQ(value_count(list.items[i]), 1);
  }
  // The flag must be down again after the call, since it is part of the global store and would
  // otherwise outlast this text.
  EXPECT_EQ(g_store.eval_text_flag, 0);
  statement_list_release(&list);
}

// Ending with a function definition is no error: the parse returns and only a line on standard
// output tells of it. The mode is reset before the comparison, because g_errors is shared with the
// tests that run later.
TEST_F(StatementParser, WarningWhenARunTimeTextEndsWithAFunction) {
  g_errors.command_line_mode = 1;
  statement_list list;
  uint32_t storage[8];
  statement_list_init(&list, storage, 8);
  testing::internal::CaptureStdout();
  parse_run_time_text(writable("function f() {}"), &list);
  std::string printed = testing::internal::GetCapturedStdout();
  g_errors.command_line_mode = 0;
  EXPECT_EQ(printed, "評価する式が不正 'function f() {}'\n");
  statement_list_free(&list);
}

// The slot of an opcode is (opcode + 28) & 127, which maps opcode 100 to slot 0 and 101 to slot 1.
// The fixed total catches an opcode that gains or loses its step point by accident; adding a step
// point means changing it here too.
TEST_F(StatementParser, StepTable) {
  uint8_t table[step_table_size];
  step_table_fill(table);
  int points = 0;
  for (uint8_t b : table) points += b != 0;
  EXPECT_EQ(points, 94);
  EXPECT_NE(table[(op_if_ + 28) & 127], 0);
  EXPECT_EQ(table[(op_add + 28) & 127], 0);
  EXPECT_EQ(table[(op_block + 28) & 127], 0);
  EXPECT_NE(table[(op_redis_linsert + 28) & 127], 0);
}

// The caller's array has room for 8 handles, so 100 statements force the list onto the heap, which
// the heap field records. The list then has to be freed.
TEST_F(StatementParser, StatementListGrowsPastItsStorage) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "a;";
  statement_list list;
  uint32_t storage[8];
  statement_list_init(&list, storage, 8);
  parse_statement_list(writable(text), &list, 1, 0);
  EXPECT_EQ(list.count, 100);
  EXPECT_EQ(list.heap, 1);
  statement_list_free(&list);
}

}  // namespace

// Operator-precedence reduction: precedence, associativity, chains, the
// ternary, malformed expressions and the limits of expression lists.
#include <gtest/gtest.h>

#include <string>

#include "engine/reducer.h"
#include "engine/opcodes.h"
#include "engine/tokenizer.h"
#include "tests/unit/parser_test_support.h"

using namespace zolk;
using zolk_test::chain_text;
using zolk_test::ParserTest;
using zolk_test::text_case;

namespace {

// Parses short texts and compares the tree they reduce to, written as nested prefix lists, or the
// summary of the error raised. The fixture's tree, statement, list and error helpers do the
// parsing, and most cases stand in tables of text and expected result. Tests of limits build long
// inputs with chain_text and arguments, then look into the op_node cells directly, because operand
// counts and positions are easier to check there than in a long printed tree.
class Reducer : public ParserTest {};

TEST_F(Reducer, PrecedenceAndAssociativity) {
  // Repeats of one operator such as - or | share a single node, so a - b - c is (- a b c), but a -
  // b + c nests because the operator changes. Comparisons nest even when repeated. Power and
  // assignment group to the right: 2 ** 3 ** 2 is 2 ** (3 ** 2). As in C++, == binds tighter than
  // &.
  const text_case cases[] = {
      {"a - b + c", "(+ (- a b) c)"},
      {"a / b * c", "(* (/ a b) c)"},
      {"a - b - c", "(- a b c)"},
      {"a + b + c + d", "(+ a b c d)"},
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"a * b + c % d", "(+ (* a b) (% c d))"},
      {"a && b || c", "(|| (&& a b) c)"},
      {"a || b && c", "(|| a (&& b c))"},
      {"a & b == c", "(& a (== b c))"},
      {"a | b ^ c & d", "(| a (^ b (& c d)))"},
      {"a | b | c", "(| a b c)"},
      {"a < b < c", "(< (< a b) c)"},
      {"a << b >> c >>> d", "(>>> (>> (<< a b) c) d)"},
      {"a == b != c", "(!= (== a b) c)"},
      {"a === b !== c", "(!== (=== a b) c)"},
      {"a + b < c + d", "(< (+ a b) (+ c d))"},
      {"a <= b >= c > d", "(> (>= (<= a b) c) d)"},
      {"2 ** 3 ** 2", "(** 2 (** 3 2))"},
      {"2 * 3 ** 2", "(* 2 (** 3 2))"},
      {"a = b = 1", "(= a (= b 1))"},
      {"x += y -= 2", "(+= x (-= y 2))"},
      {"a *= b %= c", "(*= a (%= b c))"},
      {"a &= b |= c ^= d", "(&= a (|= b (^= c d)))"},
      {"a instanceof B && c", "(&& (instanceof a B) c)"},
      {"typeof a === 'x'", "(=== (typeof a) \"x\")"},
      {"x = a ? b : c", "(= x (?: a b c))"},
      {"a == b ? c : d", "(?: (== a b) c d)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST_F(Reducer, TernaryNesting) {
  // A second ternary may stand in either branch without parentheses. After the colon it groups to
  // the right, and between ? and : the inner one takes the nearest colon.
  const text_case cases[] = {
      {"a ? b : c ? d : e", "(?: a b (?: c d e))"},
      {"a ? b ? c : d : e", "(?: a (?: b c d) e)"},
      {"a ? b ? c : d : e ? f : g", "(?: a (?: b c d) (?: e f g))"},
      {"a ? (b, c) : d", "(?: a ((,) b c) d)"},
      {"a ? b + 1 : c * 2", "(?: a (+ b 1) (* c 2))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST_F(Reducer, PostfixAndPrefix) {
  // Postfix steps apply from left to right and bind tighter than prefix operators, so !a.b negates
  // the member. The first parentheses after new X belong to new and the next ones call the result,
  // as new X(1)(2) shows. Stacked prefixes apply from the inside out.
  const text_case cases[] = {
      {"x.y(1)[2].z", "(. ([] (call (. x y) 1) 2) z)"},
      {"f(a)(b)", "(call (call f a) b)"},
      {"a[1][2]", "([] ([] a 1) 2)"},
      {"a.b.c", "(. (. a b) c)"},
      {"new X(1).y", "(. (new X 1) y)"},
      {"new X(1)(2)", "(call (new X 1) 2)"},
      {"!a.b", "(! (. a b))"},
      {"a.b++", "(x++ (. a b))"},
      {"a[i]--", "(x-- ([] a i))"},
      {"++a", "(++x a)"},
      {"--a.b", "(--x (. a b))"},
      {"~a + 1", "(+ (~ a) 1)"},
      {"!a == b", "(== (! a) b)"},
      {"typeof f(x)", "(typeof (call f x))"},
      {"!!a", "(! (! a))"},
      {"!~a", "(! (~ a))"},
      {"typeof !a", "(typeof (! a))"},
      {"!typeof a", "(! (typeof a))"},
      {"!++a", "(! (++x a))"},
      {"++a++", "(++x (x++ a))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST_F(Reducer, MalformedExpressions) {
  // A sign before a name is no operator here, so -x and a + + b fail. Neither **= nor >>= is
  // accepted, although ** and >> are. Two names in a row raise 1000 when they form the whole
  // statement, but 1125 once an operator has started an expression.
  const text_case cases[] = {
      {"-x", "PARSE 1125 フォーマット不正 '-x'"},
      {"x +", "PARSE 1125 フォーマット不正 'x +'"},
      {"a ? b", "PARSE 1125 フォーマット不正 'a ? b'"},
      {"a ? b :", "PARSE 1125 フォーマット不正 'a ? b :'"},
      {"a : b", "PARSE 1125 フォーマット不正 'a : b'"},
      {"a + + b", "PARSE 1125 フォーマット不正 'a + + b'"},
      {"a + b c", "PARSE 1125 フォーマット不正 'a + b c'"},
      {"a + b + < c", "PARSE 1125 フォーマット不正 'a + b + < c'"},
      {"a **= 2", "PARSE 1125 フォーマット不正 'a **= 2'"},
      {"a >>= 2", "PARSE 1125 フォーマット不正 'a >>= 2'"},
      {"a = ", "PARSE 1125 フォーマット不正 'a = '"},
      {"= a", "PARSE 1125 フォーマット不正 '= a'"},
      {"!", "PARSE 1125 フォーマット不正 '!'"},
      {"a !", "PARSE 1125 フォーマット不正 'a !'"},
      {"a b", "PARSE 1000 ステートメント不正 'a b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

TEST_F(Reducer, ListItemsAndCommas) {
  EXPECT_EQ(list("a, b + 1, c = d"), "a, (+ b 1), (= c d)");
  // Commas are optional between items, yet one that is written must be followed by an item, as the
  // last check shows.
  EXPECT_EQ(list("a b"), "a, b");
  EXPECT_EQ(list(""), "");
  // A semicolon ends the list, and what follows it is not parsed.
  EXPECT_EQ(list("a ; b"), "a");
  EXPECT_EQ(error_of([&] { list("a,"); }), "PARSE 1125 フォーマット不正 'a,'");
}

TEST_F(Reducer, ListReturnsTheTextPastOneSemicolon) {
  char* text = writable("a + 1; b");
  parser_begin_text(text);
  value_handle items[4];
  uint32_t n;
  char* rest = parse_expression_list(text, items, 4, &n, 0);
  EXPECT_EQ(n, 1u);
  // The rest starts right after the semicolon, with its blank kept, so a caller can go on parsing
  // from there.
  EXPECT_STREQ(rest, " b");
}

TEST_F(Reducer, RetainFlagHoldsEachItem) {
  char* text = writable("a + 1, [2]");
  parser_begin_text(text);
  value_handle items[4];
  uint32_t n;
  // The last argument 1 asks for a hold on each item, where the list helper passes 0. Each count
  // is then exactly 1.
  parse_expression_list(text, items, 4, &n, 1);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(value_count(items[0]), 1);
  EXPECT_EQ(value_count(items[1]), 1);
}

std::string arguments(int n) {
  std::string s = "f(";
  for (int i = 0; i < n; i++) s += i ? ",a" : "a";
  return s + ")";
}

TEST_F(Reducer, TwoHundredFiftyFiveArguments) {
  value_handle h = statement(arguments(255));
  // The call's second operand leads to a block whose first word is the argument count.
  const uint32_t* block = block_as<uint32_t>(cell_as<op_node>(h)->operand2);
  EXPECT_EQ(block[0], 255u);
  std::string e = error(arguments(256));
  // Finding the text at position 0 tests only the beginning of the message, which goes on with the
  // long argument list.
  EXPECT_EQ(e.rfind("PARSE 1123 引数の数不正 'a,a,a", 0), 0u) << e;
}

// One slot of the array can't be used: with a size of 3, two items pass and the third raises 1123.
// In the same way the helper's default of 256 admits 255.
TEST_F(Reducer, MaxIsTheArraySizeOfTheCaller) {
  EXPECT_EQ(list("a, b", 3), "a, b");
  EXPECT_EQ(error_of([&] { list("a, b, c", 3); }), "PARSE 1123 引数の数不正 'a, b, c'");
}

TEST_F(Reducer, TokenLimit) {
  // 512 operands and 511 operators: 1023 tokens.
  EXPECT_EQ(error(chain_text(512, "+", false)), "no error");
  // The 1024th token.
  std::string e = error(chain_text(512, "+", false) + "+a");
  EXPECT_EQ(e.rfind("PARSE 1120 ステートメントの演算子不正 'a+a+", 0), 0u) << e.substr(0, 60);
}

// A chain node holds at most 254 operands; the rest continue, in order, in
// an enclosing chain node.
TEST_F(Reducer, LongChainsNestToTheLeft) {
  // The inner node takes n0 to n253. The outer one holds that node and the 246 operands left, n254
  // to n499, which makes 247. Order matters because - and / also form chains, and nesting to the
  // left keeps their meaning.
  value_handle h = statement(chain_text(500, "+", true));
  const op_node* outer = cell_as<op_node>(h);
  ASSERT_EQ(outer->opcode, op_add);
  ASSERT_EQ(node_operand_count(outer), 247u);
  const uint32_t* ops = node_operands(outer);
  const op_node* inner = cell_as<op_node>(ops[0]);
  ASSERT_EQ(node_operand_count(inner), 254u);
  EXPECT_EQ(tree_text(node_operands(inner)[0]), "n0");
  EXPECT_EQ(tree_text(node_operands(inner)[253]), "n253");
  EXPECT_EQ(tree_text(ops[1]), "n254");
  EXPECT_EQ(tree_text(ops[246]), "n499");
}

// 254 operands still fit in one node. With 255, the outer node has just two operands: the full
// inner node and n254.
TEST_F(Reducer, ChainOfExactlyTheLimit) {
  value_handle h = statement(chain_text(254, "*", true));
  EXPECT_EQ(node_operand_count(cell_as<op_node>(h)), 254u);
  h = statement(chain_text(255, "&&", true));
  const op_node* outer = cell_as<op_node>(h);
  ASSERT_EQ(node_operand_count(outer), 2u);
  EXPECT_EQ(tree_text(node_operands(outer)[1]), "n254");
}

TEST_F(Reducer, MixedChainsInOneLevel) {
  // The + between them keeps the two runs of - apart: a - b is closed first, and d and e then join
  // a new node on top of the sum.
  EXPECT_EQ(tree("a - b + c - d - e"), "(- (+ (- a b) c) d e)");
}

TEST_F(Reducer, NodePositionIsTheOperatorsPosition) {
  value_handle h = statement("a + b + c");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(1, 3));
  h = statement("new X(1)");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(1, 1));
}

// A function literal ends every list it stands in.
TEST_F(Reducer, FunctionLiteralEndsTheList) {
  // What follows the literal is reported as a faulty rest, so a function can only be the last
  // argument.
  EXPECT_EQ(error("f(function () {}, 1)"), "PARSE 1135 ステートメント不正 (', 1') in (function () {}, 1");
  EXPECT_EQ(tree("f(1, function () {})"), "(call f 1 (function () () (block)))");
  // The call's closing parenthesis doesn't reopen the expression either: + 1 is refused.
  EXPECT_EQ(error("x = f(function () {}) + 1"), "PARSE 1125 フォーマット不正 '+ 1'");
  // A new line after such a call starts the next statement without a semicolon.
  EXPECT_EQ(tree("x = f(function () {})\ny = 2"),
            "(= x (call f (function () () (block)))); (= y 2)");
}

// Levels 1 and 15 have no reducer, and code that indexes the table by level must expect null
// there. The other levels from 0 to 17 have one.
TEST_F(Reducer, ReducerTableLevels) {
  EXPECT_EQ(reducer_table[1], nullptr);
  EXPECT_EQ(reducer_table[15], nullptr);
  for (int level : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17}) {
    EXPECT_NE(reducer_table[level], nullptr) << level;
  }
}

}  // namespace

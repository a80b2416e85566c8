// The tokenizer: signs, division and RegExp literals, numbers, strings,
// names, constructor names, brackets, array and object literals, positions.
#include <gtest/gtest.h>

#include <string>

#include "engine/scalars.h"
#include "engine/tokenizer.h"
#include "tests/unit/parser_test_support.h"

using namespace zolk;
using zolk_test::ParserTest;
using zolk_test::text_case;

namespace {

// Adds nothing to ParserTest; it only groups the tests under their own name. The helpers tree,
// list and error come from the parser test support.
class Tokenizer : public ParserTest {};

TEST_F(Tokenizer, SignsBelongToLiteralsOnlyWithoutAnOperandBefore) {
  // What stands before the sign decides. In "a-1" the operand a makes '-' an operator; in "a*-1"
  // the operator before it makes the sign part of the number. "a++" and a closed bracket count as
  // operands, so the '+' or '/' after them is an operator. "a/b/c" gives one node with three
  // operands, not two nested ones.
  const text_case cases[] = {
      {"a-1", "(- a 1)"},
      {"a*-1", "(* a -1)"},
      {"f(-1)", "(call f -1)"},
      {"[-1]", "[-1]"},
      {"a - -1", "(- a -1)"},
      {"x = +5", "(= x 5)"},
      {"a+ +1", "(+ a 1)"},
      {"a++ + 1", "(+ (x++ a) 1)"},
      {"-0x10", "-16"},
      {"a / b", "(/ a b)"},
      {"(a) / 2", "(/ ((,) a) 2)"},
      {"a/b/c", "(/ a b c)"},
      {"a /= 2", "(/= a 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, NoUnaryMinus) {
  // A sign without an operand before it is accepted only directly in front of a digit. Hence "-.5"
  // fails although ".5" alone is a number.
  const text_case cases[] = {
      {"-x", "PARSE 1125 フォーマット不正 '-x'"},
      {"a * -b", "PARSE 1125 フォーマット不正 'a * -b'"},
      {"-.5", "PARSE 1125 フォーマット不正 '-.5'"},
      {"+x", "PARSE 1125 フォーマット不正 '+x'"},
      // After x-- no operand precedes, so -1 is a literal: two operands.
      {"a---1", "PARSE 1000 ステートメント不正 'a---1'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// A '/' where no operand precedes starts a RegExp literal, handed to the
// RegExp compiler through the built-in hooks.
TEST_F(Tokenizer, SlashWithoutOperandIsARegExpLiteral) {
  for (const char* text : {"x = /a+/g", "f(/a/)", "[/a/]"}) {
    std::string e = error(text);
    // Two outcomes are accepted: the literal compiles, or the compile step raises 4600. Either one
    // proves that the slash was not read as a division, which would have given a PARSE error here.
    if (e == "no error") {
      // error() returns only text, so the statement is parsed a second time to get its tree.
      value_handle h = statement(text);
      EXPECT_NE(tree_text(h).find("/regexp/"), std::string::npos) << text;
    } else {
      EXPECT_EQ(e.rfind("EVAL 4600 ", 0), 0u) << text << ": " << e;
    }
  }
}

TEST_F(Tokenizer, NumberLiterals) {
  // Whole numbers up to 4294967295 keep their low 32 bits as a signed integer, so 2147483648
  // becomes -2147483648 and 4294967295 becomes -1. From 4294967296 on the result is a float, as it
  // is with a point or an exponent. A leading zero does not mean octal: "007" is 7.
  const text_case cases[] = {
      {"0xFFFFFFFF", "-1"},
      {"0x7FFFFFFF", "2147483647"},
      {"0x10", "16"},
      {"0xaB", "171"},
      {"2147483648", "-2147483648"},
      {"-2147483648", "-2147483648"},
      {"4294967295", "-1"},
      {"4294967296", "4294967296.0"},
      {"0x100000000", "4294967296.0"},
      {"1.", "1.0"},
      {"12.", "12.0"},
      {".5", "0.5"},
      {"1e3", "1000.0"},
      {"1E+2", "100.0"},
      {"1.5e-3", "0.0015"},
      {"2.5", "2.5"},
      {"007", "7"},
      {"0", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, NumberEndsAtTheFirstForeignCharacter) {
  // A character that cannot continue the number ends it and starts the next token, without an
  // error. "0x" without digits is 0, and in "0xg" the x is used up with it. An uppercase X starts
  // no hex number, so "0X10" is 0 followed by the name X10.
  EXPECT_EQ(list("12abc"), "12, abc");
  EXPECT_EQ(list("0x"), "0");
  EXPECT_EQ(list("0xg"), "0, g");
  EXPECT_EQ(list("0X10"), "0, X10");
}

// More digits than a 64-bit accumulator holds continue in a double.
TEST_F(Tokenizer, LongNumbersContinueInADouble) {
  // The largest signed 64-bit value, 9223372036854775807, is in the table, as are fractions, signs
  // and hex digits, since each of them can overflow the accumulator. An exponent too large for a
  // double gives inf, not an error.
  const text_case cases[] = {
      {"12345678901234567890", "1.2345678901234567e+19"},
      {"99999999999999999999999", "1e+23"},
      {"9999999999999999999", "1e+19"},
      {"9223372036854775807", "9.223372036854776e+18"},
      {"0.1234567890123456789012345", "0.12345678901234568"},
      {"-12345678901234567890", "-1.2345678901234567e+19"},
      {"0x123456789ABCDEF012", "3.358127276707303e+20"},
      {"1e400", "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.text), c.expected) << c.text;
  // The digits stand for 1e-401 and the exponent for 1e401, and neither fits in a double. The
  // exact 1.0 comes out only if the decimal places and the exponent are combined before scaling.
  std::string tiny = "0." + std::string(400, '0') + "1e401";
  EXPECT_EQ(list(tiny), "1.0");
}

TEST_F(Tokenizer, MalformedNumbers) {
  // Unlike a foreign letter, a second point or a second exponent does not end the number but makes
  // it malformed. The message quotes the whole literal, including the part after the faulty
  // character.
  for (const char* text : {"1.2.3", ".e1", "1e", "1e+", "1e5e3", "1e5.3", "1..2", ".5.5"}) {
    EXPECT_EQ(error(text), std::string("PARSE 1405 数字のフォーマット不正 '") + text + "'") << text;
  }
}

TEST_F(Tokenizer, StringEscapes) {
  // The texts are escaped once more for C++: the first one is 'a\qb' in the script. Between quotes
  // an unknown escape loses its backslash, while a backtick string keeps it for later. A raw
  // carriage return is dropped, but one written as \r stays in the string.
  const text_case cases[] = {
      {"'a\\qb'", "\"aqb\""},
      {"\"a\\nb\"", "\"a\\nb\""},
      {"\"a\\tb\\rc\"", "\"a\\tb\\rc\""},
      {"'it\\'s'", "\"it's\""},
      {"'back\\\\slash'", "\"back\\\\slash\""},
      {"\"a\rb\"", "\"ab\""},
      {"`a\\qb`", "`a\\\\qb`"},
      {"`a\\`b`", "`a\\`b`"},
      {"`x\\${y}`", "`x\\\\${y}`"},
      {"'a\"b'", "\"a\\\"b\""},
      {"\"\"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, StringCellLayout) {
  value_handle h = statement("'abc'");
  ASSERT_EQ(kind_of(h), value_kind::string);
  auto* s = cell_as<string_cell>(h);
  EXPECT_EQ(s->length, 3u);
  // The capacity is eight more than the three characters of the text, so the string can grow a
  // little in place.
  EXPECT_EQ(s->capacity, 11u);
  EXPECT_EQ(s->flags, 0);
  // The length pointer may be null when only the text is wanted.
  EXPECT_STREQ(string_text(h, nullptr), "abc");
  // Only the flag tells a backtick string from a quoted one once it is a cell.
  EXPECT_EQ(cell_as<string_cell>(statement("`t`"))->flags, string_flag_template);
}

TEST_F(Tokenizer, LongStringLiteral) {
  // 20000 bytes are more than one 4096-byte arena page and more than the largest pooled size
  // class, so the text needs a block of the large kind.
  std::string body(20000, 'x');
  value_handle h = statement("'" + body + "'");
  uint32_t length;
  EXPECT_EQ(std::string(string_text(h, &length)), body);
  EXPECT_EQ(length, 20000u);
}

TEST_F(Tokenizer, UnterminatedStrings) {
  // All quote styles share one message, which does not quote the text. The second case ends in a
  // backslash, so the escape has no character to take and the scan must stop at the end of the
  // text.
  for (const char* text : {"'abc", "'abc\\", "`abc", "x = \"a"}) {
    EXPECT_EQ(error(text), "PARSE 1010 JSON文字列不正") << text;
  }
}

TEST_F(Tokenizer, LineBreakInsideStringCountsALine) {
  value_handle h = statement("'a\nb' + c");
  EXPECT_EQ(position_line(cell_as<op_node>(h)->position), 2u);
  EXPECT_EQ(g_errors.parse_line, 2u);
}

TEST_F(Tokenizer, Positions) {
  value_handle h = statement("  a+b");
  // A node carries the position of its operator, not that of its left operand: in "  a+b" the '+'
  // is the fourth character. Lines and columns both count from 1, and the column starts again
  // after a line break.
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(1, 4));
  h = statement("a\n  +b");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(2, 3));
  h = statement("x.y");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(1, 2));
}

TEST_F(Tokenizer, FirstTokenOfATextIsColumnOne) {
  value_handle h = statement("f(x)");
  // A call is placed at its opening bracket, so "f(x)" gives column 2 and "(x)" column 1.
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(1, 2));
  h = statement("(x)");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(1, 1));
}

TEST_F(Tokenizer, NameLength) {
  // 200 characters is the longest name accepted; one more is an error.
  std::string name200(200, 'n');
  EXPECT_EQ(tree(name200), name200);
  EXPECT_EQ(error(name200 + "n"), "PARSE 1005 関数・変数名の長さ不正");
}

TEST_F(Tokenizer, CharactersThatStartNoToken) {
  // The three bytes are one hiragana character in UTF-8; neither it nor '$' can begin a name. The
  // message wraps the statement in brackets of its own, which is why "a )" ends in two.
  const text_case cases[] = {
      {"\xE3\x81\x82 = 1", "PARSE 1015 ステートメント不正(\xE3\x81\x82 = 1)"},
      {"$x", "PARSE 1015 ステートメント不正($x)"},
      {"a #", "PARSE 1015 ステートメント不正(a #)"},
      {"a )", "PARSE 1015 ステートメント不正(a ))"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, ConstructorNames) {
  // Integer, Float, Array, Exception and RegExp give constructor nodes without "new", and Integer
  // does so even without brackets. Hash, Date and String need "new"; otherwise they are plain
  // calls. After a dot, reserved words such as if and select are ordinary member names. In "new
  // X(1).y" the object is created first and the member is then read from it.
  const text_case cases[] = {
      {"Integer", "(Integer)"},
      {"Integer(1)", "(Integer 1)"},
      {"Float (x)", "(Float x)"},
      {"Array(1, 2)", "(Array 1 2)"},
      {"Exception('a')", "(Exception \"a\")"},
      {"RegExp('a', 'g')", "(RegExp \"a\" \"g\")"},
      {"Hash(1)", "(call Hash 1)"},
      {"Date(1)", "(call Date 1)"},
      {"Number", "Number"},
      {"String(x)", "(call String x)"},
      {"new Hash(1, 2, 3)", "(new Hash 1 2 3)"},
      {"new X", "(new X)"},
      {"new X(1).y", "(. (new X 1) y)"},
      {"new Date(1, 2, 3, 4, 5, 6, 7)", "(new Date 1 2 3 4 5 6 7)"},
      {"x.if", "(. x if)"},
      {"x.select(1)", "(call (. x select) 1)"},
      {"a instanceof B", "(instanceof a B)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, ConstructorArgumentCounts) {
  // The count is checked even where the name follows a dot, so "x.Error" fails although "x.if" is
  // accepted. Date takes up to seven arguments and fails with eight. "new" and "instanceof" need a
  // single plain name after them, so "new X.y" is refused at the dot.
  const text_case cases[] = {
      {"Error", "PARSE 1020 引数の個数不正 'Error'"},
      {"new Error()", "PARSE 1020 引数の個数不正 'new Error()'"},
      {"x.Error", "PARSE 1020 引数の個数不正 'x.Error'"},
      {"Integer(1, 2)", "PARSE 1020 引数の個数不正 'Integer(1, 2)'"},
      {"new Date(1, 2, 3, 4, 5, 6, 7, 8)", "PARSE 1020 引数の個数不正 'new Date(1, 2, 3, 4, 5, 6, 7, 8)'"},
      {"new Number(1, 2)", "PARSE 1020 引数の個数不正 'new Number(1, 2)'"},
      {"new X.y", "PARSE 1015 ステートメント不正(new X.y)"},
      {"Integer.x", "PARSE 1015 ステートメント不正(Integer.x)"},
      {"new 5", "PARSE 1015 ステートメント不正(new 5)"},
      {"a instanceof 5", "PARSE 1015 ステートメント不正(a instanceof 5)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, Brackets) {
  EXPECT_EQ(tree("(1, 2)"), "((,) 1 2)");
  EXPECT_EQ(tree("()"), "((,))");
  EXPECT_EQ(tree("f()"), "(call f)");
  EXPECT_EQ(tree("a[i + 1]"), "([] a (+ i 1))");
  // An index needs exactly one expression, while a group may be empty or hold several. A call
  // refuses the trailing comma that an array literal accepts. The messages for a missing bracket
  // quote the text from the opening bracket on.
  const text_case cases[] = {
      {"a[]", "PARSE 1015 ステートメント不正(a[])"},
      {"a[1, 2]", "PARSE 1015 ステートメント不正(a[1, 2])"},
      {"f(a", "PARSE 1130 ステートメント不正 (')'なし) (a"},
      {"a[1", "PARSE 1130 ステートメント不正 (']'なし) [1"},
      {"f(a;b)", "PARSE 1135 ステートメント不正 ('b') in (a;b"},
      {"f(a,)", "PARSE 1125 フォーマット不正 'a,'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, CallArgumentBlock) {
  value_handle h = statement("f(1, x)");
  const op_node* call = cell_as<op_node>(h);
  ASSERT_EQ(call->count, 2);
  // The second operand of a call is a block, not a value: word 0 holds the number of arguments and
  // their handles follow from word 1.
  const uint32_t* block = block_as<uint32_t>(call->operand2);
  EXPECT_EQ(block[0], 2u);
  EXPECT_EQ(tree_text(block[1]), "1");
  EXPECT_EQ(value_count(block[1]), 1);  // held by the argument block
}

TEST_F(Tokenizer, ArrayLiterals) {
  // One trailing comma is allowed and adds no element. Commas inside a nested call or function
  // belong to that element and do not split the outer array.
  EXPECT_EQ(tree("[1, 'a', x + 1, [2]]"), "[1 \"a\" (+ x 1) [2]]");
  EXPECT_EQ(tree("[1,2,]"), "[1 2]");
  EXPECT_EQ(tree("[]"), "[]");
  EXPECT_EQ(tree("[ ]"), "[]");
  EXPECT_EQ(tree("[f(1, 2), 3]"), "[(call f 1 2) 3]");
  EXPECT_EQ(tree("[function () {}, 1]"), "[(function () () (block)) 1]");
  // A gap between commas, a missing comma and a missing bracket all give 1070 with the array text.
  // An element that is itself no valid expression gives 1065 and quotes only that element.
  const text_case cases[] = {
      {"[1,,2]", "PARSE 1070 JSON文字列フォーマット不正 '1,,2'"},
      {"[1 2]", "PARSE 1070 JSON文字列フォーマット不正 '1 2'"},
      {"[1", "PARSE 1070 JSON文字列フォーマット不正 '1'"},
      {"[1;2]", "PARSE 1055 JSON文字列不正 ';'"},
      {"[a+]", "PARSE 1065 JSON文字列フォーマット不正 'a+'"},
      {"[a:b]", "PARSE 1065 JSON文字列フォーマット不正 'a:b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, ArrayCellLayout) {
  value_handle h = statement("[1, 2, 3]");
  ASSERT_EQ(kind_of(h), value_kind::array);
  auto* a = cell_as<array_cell>(h);
  EXPECT_EQ(a->count, 3u);
  // Three elements plus ten spare places.
  EXPECT_EQ(a->capacity, 13u);
  // The array is the only holder of its element; a hold left over from parsing would keep the
  // element alive after the array is freed.
  EXPECT_EQ(value_count(block_as<uint32_t>(a->elements)[0]), 1);
}

TEST_F(Tokenizer, ObjectLiterals) {
  // A repeated key is not merged while parsing: both pairs for a stay in the literal, in source
  // order. Words such as true and this, and an empty string, are valid keys. In "b ? c : d" the
  // colon belongs to the conditional and does not start a new pair.
  const text_case cases[] = {
      {"x = {a:1, 'b c':2, a:3}", "(= x {a:1 b c:2 a:3})"},
      {"x = {}", "(= x {})"},
      {"x = {a: 1,}", "(= x {a:1})"},
      {"x = {true: 1, this: 2, \"\": 3}", "(= x {true:1 this:2 :3})"},
      {"x = {a: {b: [1]}}", "(= x {a:{b:[1]}})"},
      {"x = {a: b ? c : d}", "(= x {a:(?: b c d)})"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
  // Numbers and constructor names cannot be keys, although true and this can. A missing closing
  // brace has its own code, 1142, while the other faults share 1140.
  const text_case errors[] = {
      {"x = {1:2}", "PARSE 1140 文字列のフォーマット不正 '1:2'"},
      {"x = {a 1}", "PARSE 1140 文字列のフォーマット不正 'a 1'"},
      {"x = {a:}", "PARSE 1140 文字列のフォーマット不正 'a:'"},
      {"x = {a:1 2}", "PARSE 1140 文字列のフォーマット不正 'a:1 2'"},
      {"x = {Integer: 1}", "PARSE 1140 文字列のフォーマット不正 'Integer: 1'"},
      {"x = {a:1", "PARSE 1142 JSON文字列のフォーマット不正 'a:1'"},
  };
  for (const auto& c : errors) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, HashCellLayout) {
  // The literal is the right side of the assignment, hence operand2.
  value_handle h = cell_as<op_node>(statement("x = {a: 1, b: 'two'}"))->operand2;
  ASSERT_EQ(kind_of(h), value_kind::hash);
  auto* c = cell_as<hash_cell>(h);
  EXPECT_EQ(c->count, 2);
  // Two pairs plus ten spare places, the same margin as for arrays.
  EXPECT_EQ(c->capacity, 12);
  EXPECT_EQ(c->class_atom, 0u);
  const value_pair* pairs = block_as<value_pair>(c->pairs);
  EXPECT_EQ(value_count(pairs[1].value), 1);  // held once, by the hash
}

TEST_F(Tokenizer, ClosingBracketsArePutBack) {
  // The parser works on a writable buffer, and the caller's text must read the same afterwards.
  // The sample nests a group in an object, in an array, in a call, so a bracket lost at any of
  // these levels shows up as a difference.
  char* text = writable("f([1, {a: (2)}], g(3))");
  std::string before = text;
  zolk::statement_list list;
  uint32_t storage[4];
  statement_list_init(&list, storage, 4);
  parse_statement_list(text, &list, 1, 0);
  EXPECT_EQ(std::string(text), before);
}

// Each nesting level of groups, literals and statements counts; beyond the
// limit the parse stops with an error instead of exhausting the stack.
TEST_F(Tokenizer, NestingIsLimited) {
  // The default filling is "1". An empty close string serves forms such as "if (a) ", which nest
  // without a closing part.
  auto nested = [](const char* open, const char* close, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += open;
    s += "1";
    for (int i = 0; i < n; i++) s += close;
    return s;
  };
  // 250 levels pass and 300 fail, for every kind of nesting; the limit lies somewhere between.
  EXPECT_EQ(error(nested("(", ")", 250)), "no error");
  EXPECT_EQ(error(nested("[", "]", 250)), "no error");
  EXPECT_EQ(error("x = " + nested("{a:", "}", 250)), "no error");
  // "[{a:" opens two levels per round, so 300 rounds make 600. This row fails only if arrays and
  // objects are counted together or each alone exceeds the limit.
  for (std::string text : {nested("(", ")", 300), nested("[", "]", 300), nested("f(", ")", 300),
                           "x = " + nested("{a:", "}", 300), nested("{", "}", 300),
                           nested("if (a) ", "", 300), "x = " + nested("[{a:", "}]", 300),
                           nested("switch (x) { case 1: ", "}", 300)}) {
    // The message goes on to quote the very long text, so only its beginning is compared.
    EXPECT_EQ(error(text).rfind("PARSE 1166 ステートメントの入れ子が深すぎます '", 0), 0u)
        << text.substr(0, 20);
  }
}

}  // namespace

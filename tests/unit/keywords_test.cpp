// Statement keywords: lookup and word boundaries, keywords in operand
// position, and the argument-count limits of the built-in statements.
#include <gtest/gtest.h>

#include <string>

#include "engine/keywords.h"
#include "tests/unit/parser_test_support.h"

using namespace zolk;
using zolk_test::ParserTest;
using zolk_test::text_case;

namespace {

// Two routes are tested: keyword_of calls the keyword lookup directly on a piece of text, while
// tree, statement and error put whole statements through the parser and look at the resulting
// tree, node or message.
class Keywords : public ParserTest {};

// The lookup moves the pointer it is given, so it works on a writable copy. The remaining text is
// copied to rest before that copy goes away.
int keyword_of(const char* text, std::string* rest = nullptr) {
  std::string copy = text;
  char* p = copy.data();
  int id = statement_keyword(&p);
  if (rest) *rest = p;
  return id;
}

// Ids are the positions 0 to keyword_count - 1. The pointer has to stop exactly at the
// parenthesis, which also shows that the longer word wins where one keyword begins another, as
// with select and selectInto.
TEST_F(Keywords, EveryKeywordHasItsId) {
  for (int id = 0; id < keyword_count; id++) {
    std::string text = std::string(keyword_text(id)) + "(x)";
    std::string rest;
    EXPECT_EQ(keyword_of(text.c_str(), &rest), id) << keyword_text(id);
    EXPECT_EQ(rest, "(x)") << keyword_text(id);
  }
}

// A keyword counts only as a whole word: a following letter, digit or underscore makes it a name.
// "Select" shows that case matters, and the empty text gives -1 like the others.
TEST_F(Keywords, NamesThatBeginWithAKeywordStayNames) {
  for (const char* text : {"selectAll", "do1", "const_x", "format", "if2", "evaluate", "select2",
                           "returnx", "mongo_collection_namesX", "iff", "var_", "whilex",
                           "breaks", "tryit", "parseInteger", "alertToFront2", "openDbx", "g",
                           "hash", "x", "Select", "", "sql_aggregates"}) {
    EXPECT_EQ(keyword_of(text), -1) << text;
  }
}

TEST_F(Keywords, WordListLookup) {
  // Three entries, each padded with blanks to 6 characters; the call passes the width 6, the count
  // 3 and the base 10. "abc" is entry 1, so the result is 10 + 1 = 11 and the pointer stops at
  // "+1". Neither "abcd", which goes on after an entry, nor "b", which is only part of one, is
  // found.
  const char* list = "ab    abc   x     ";
  std::string text = "abc+1";
  char* p = text.data();
  EXPECT_EQ(keyword_table_find(&p, list, 6, 3, 10), 11);
  EXPECT_STREQ(p, "+1");
  text = "abcd";
  p = text.data();
  EXPECT_EQ(keyword_table_find(&p, list, 6, 3, 10), -1);
  text = "b";
  p = text.data();
  EXPECT_EQ(keyword_table_find(&p, list, 6, 3, 10), -1);
}

TEST_F(Keywords, KeywordsAndNames) {
  // After a dot even if, for and select are plain member names, so a.select(1) is an ordinary
  // call. As operands, selectExists and eval keep their own nodes and can stand inside a larger
  // expression.
  const text_case cases[] = {
      {"eval (s)", "(eval s)"},
      {"evaluate(s)", "(call evaluate s)"},
      {"do1 = 2", "(= do1 2)"},
      {"select2(x)", "(call select2 x)"},
      {"a.select(1)", "(call (. a select) 1)"},
      {"a.if + a.for", "(+ (. a if) (. a for))"},
      {"x = selectExists(db, q)", "(= x (selectExists db q))"},
      {"if2 = 1", "(= if2 1)"},
      {"x = eval(s) + 1", "(= x (+ (eval s) 1))"},
      {"f(decodeURI(a), encodeURIComponent(b))", "(call f (decodeURI a) (encodeURIComponent b))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST_F(Keywords, BuiltinStatementShapes) {
  const text_case cases[] = {
      {"select(db, sql)", "(select db sql)"},
      {"selectInto(db, sql, a, b, c, d)", "(selectInto db sql a b c d)"},
      {"closeDb(conn)", "(closeDb conn)"},
      {"closeDb(conn, true)", "(closeDb conn true)"},
      {"parseInt()", "(parseInt)"},
      {"parseInt(s, 16)", "(parseInt s 16)"},
      {"parseFloat(s)", "(parseFloat s)"},
      {"sendToFront('msg')", "(sendToFront \"msg\")"},
      {"sendToFront(x)", "(sendToFront x)"},
      {"sendToFront('n', 1 + 2)", "(sendToFront \"n\" (+ 1 2))"},
      {"alertToFront(a + 1)", "(alertToFront (+ a 1))"},
      {"openDb(a, b, c)", "(openDb a b c)"},
      {"record_map(db, q, 'x')", "(record_map db q \"x\")"},
      {"mongo_update_one(a, b, c, d, e)", "(mongo_update_one a b c d e)"},
      {"redis_execute(a, b, c, d)", "(redis_execute a b c d)"},
      {"select (db,\n sql)", "(select db sql)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
  value_handle h = statement("\n  select(db, sql)");
  EXPECT_EQ(cell_as<op_node>(h)->position, make_position(2, 3));
}

TEST_F(Keywords, BuiltinStatementErrors) {
  // Statements with plain count limits share 1210, also when the parentheses are missing
  // altogether, while eval, parseInt, sendToFront and alertToFront have codes of their own. A lone
  // argument of sendToFront has to be a string or a name: 'msg' and x are accepted, but 1 and a +
  // b raise 1230.
  const text_case cases[] = {
      {"select(db)", "PARSE 1210 ステートメント不正(引数の数) 'select(db)'"},
      {"select(db, a, b)", "PARSE 1210 ステートメント不正(引数の数) 'select(db, a, b)'"},
      {"select db", "PARSE 1210 ステートメント不正(引数の数) 'select db'"},
      {"closeDb()", "PARSE 1210 ステートメント不正(引数の数) 'closeDb()'"},
      {"select(db, q", "PARSE 1130 ステートメント不正 (')'なし) (db, q"},
      {"select(db; q)", "PARSE 1135 ステートメント不正 (' q') in (db; q"},
      {"eval", "PARSE 1215 ステートメント不正 'eval'"},
      {"eval(a, b)", "PARSE 1220 引数の個数不正 'eval(a, b)'"},
      {"eval()", "PARSE 1220 引数の個数不正 'eval()'"},
      {"parseInt", "PARSE 1225 ステートメント不正 'parseInt'"},
      {"parseInt(a, 10, 1)", "PARSE 1225 ステートメント不正 'parseInt(a, 10, 1)'"},
      {"sendToFront(1)", "PARSE 1230 ステートメント不正 'sendToFront(1)'"},
      {"sendToFront(a + b)", "PARSE 1230 ステートメント不正 'sendToFront(a + b)'"},
      {"sendToFront()", "PARSE 1230 ステートメント不正 'sendToFront()'"},
      {"sendToFront(a, b, c)", "PARSE 1230 ステートメント不正 'sendToFront(a, b, c)'"},
      {"sendToFront", "PARSE 1230 ステートメント不正 'sendToFront'"},
      {"alertToFront()", "PARSE 1235 ステートメント不正 'alertToFront()'"},
      {"alertToFront(a, b)", "PARSE 1235 ステートメント不正 'alertToFront(a, b)'"},
      {"x = select(db)", "PARSE 1210 ステートメント不正(引数の数) 'x = select(db)'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.expected) << c.text;
}

// The argument limits of every statement read by parse_builtin_call.
TEST_F(Keywords, ArgumentCountLimits) {
  struct limit {
    const char* keyword;
    int opcode;
    int min;
    int max;  // 0 = no limit
  };
  // Each row gives the keyword, its opcode and the smallest and largest argument count. closeDb
  // with 1 and 2 is accepted with one or two arguments and refused with none or three.
  const limit limits[] = {
      {"record_map", 192, 3, 3}, {"record_hash", 193, 2, 3}, {"redis_command", 221, 2, 3},
      {"redis_aggregate", 222, 3, 4}, {"redis_keys", 223, 2, 3}, {"redis_get", 220, 2, 3},
      {"redis_execute", 224, 4, 4}, {"redis_delete", 225, 2, 3}, {"redis_lremove", 226, 3, 3},
      {"redis_linsert", 227, 3, 3}, {"openDb", 167, 3, 3}, {"closeDb", 180, 1, 2},
      {"execute", 166, 2, 3}, {"select", 162, 2, 2}, {"selectHash", 163, 2, 2},
      {"selectInto", 181, 3, 0}, {"selectToFront", 164, 3, 3}, {"selectHashToFront", 165, 3, 3},
      {"selectExists", 168, 2, 2}, {"sql_aggregate", 194, 3, 4}, {"mongo_find", 212, 2, 3},
      {"mongo_count", 213, 2, 3}, {"mongo_insert", 214, 3, 4}, {"mongo_update_one", 215, 4, 5},
      {"mongo_update_many", 216, 4, 5}, {"mongo_delete_one", 217, 3, 4},
      {"mongo_delete_many", 218, 3, 4}, {"mongo_drop_collection", 219, 2, 2},
      {"mongo_transaction", 198, 1, 3}, {"mongo_rename_collection", 197, 3, 3},
      {"mongo_get_collection", 196, 2, 2}, {"mongo_collection_name", 195, 2, 2},
      {"mongo_use_db", 199, 2, 2}, {"mongo_current_db", 201, 1, 1}, {"mongo_drop_db", 200, 2, 2},
      {"mongo_collection_names", 203, 1, 2}, {"mongo_get_database", 202, 2, 2},
      {"mongo_rollback", 204, 1, 1}, {"mongo_commit", 205, 1, 1}, {"mongo_find_hash", 206, 2, 3},
      {"mongo_aggregate", 207, 3, 4}, {"mongo_create_collection", 208, 2, 2},
      {"mongo_exists_collection", 209, 2, 2}, {"mongoc_read_command", 210, 2, 3},
      {"mongoc_write_command", 211, 2, 3},
  };
  // Builds a call with n equal arguments: select with 3 becomes "select(a, a, a)", and with 0 only
  // the empty parentheses remain.
  auto call = [](const char* keyword, int n) {
    std::string s = std::string(keyword) + "(";
    for (int i = 0; i < n; i++) s += i ? ", a" : "a";
    return s + ")";
  };
  for (const limit& l : limits) {
    // Both ends of the range are tried. Where there is no upper limit, 40 arguments stand in for
    // the largest count.
    for (int n : {l.min, l.max == 0 ? 40 : l.max}) {
      value_handle h = statement(call(l.keyword, n));
      // Asserted first because the lines below read the cell as an op_node, which is only valid
      // for that kind.
      ASSERT_EQ(kind_of(h), value_kind::op_node) << l.keyword;
      EXPECT_EQ(cell_as<op_node>(h)->opcode, l.opcode) << l.keyword;
      EXPECT_EQ(node_operand_count(cell_as<op_node>(h)), static_cast<uint32_t>(n)) << l.keyword;
    }
    // Only the start of the message is compared, as the rest quotes the statement. With a minimum
    // of 1 the call has empty parentheses, which have to count as no argument.
    EXPECT_EQ(error(call(l.keyword, l.min - 1)).rfind("PARSE 1210 ", 0), 0u) << l.keyword;
    // Without a limit max is 0, and max + 1 would make a call with one argument. That would fail
    // for having too few and say nothing about an upper limit.
    if (l.max > 0) {
      EXPECT_EQ(error(call(l.keyword, l.max + 1)).rfind("PARSE 1210 ", 0), 0u) << l.keyword;
    }
  }
}

// Each of these becomes a node of its own, not a call of a name: the tree reads "(eval a)", where
// an unknown word would give "(call evaluate s)".
TEST_F(Keywords, OneArgumentBuiltins) {
  const text_case cases[] = {
      {"decodeURI(a)", "(decodeURI a)"},
      {"decodeURIComponent(a)", "(decodeURIComponent a)"},
      {"encodeURI(a)", "(encodeURI a)"},
      {"encodeURIComponent(a)", "(encodeURIComponent a)"},
      {"eval(a)", "(eval a)"},
      {"parseFloat(a)", "(parseFloat a)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

}  // namespace

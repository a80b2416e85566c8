// Tests of the one-walk quote-aware scans at the edges: hits that are quote
// characters, escapes outside runs, escaped brackets and long texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/names.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {
namespace {

class TextScan : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    names_reset();
  }
};

int offset_of(const char* text, const char* hit) {
  return hit ? static_cast<int>(hit - text) : -1;
}

TEST_F(TextScan, FindCharUnquotedEdges) {
  struct Case {
    const char* text;
    char c;
    int offset;
  } cases[] = {
      {"a\"b\"c", '"', 1},         // a quote hit is taken before it opens a run
      {"'a'b'", '\'', 0},
      {"a\\'b;'c;", ';', 7},       // an escaped quote outside a run still opens one
      {"'a\\\\';", ';', 5},        // an escaped backslash does not escape the quote
      {"\\\\;", ';', -1},          // any backslash just before a hit escapes it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.offset, offset_of(c.text, find_char_unquoted(c.text, c.c))) << c.text;
  }
  // A backslash before the start of the text does not escape a hit at it.
  const char* text = "\\;a";
  EXPECT_EQ(text + 1, find_char_unquoted(text + 1, ';'));
}

TEST_F(TextScan, FindClosingEdges) {
  struct Case {
    const char* text;
    int offset;
  } cases[] = {
      {"a\\)b)", 4},       // an escaped closing bracket does not count
      {"a\\(b)c)", 4},     // nor an escaped opening one
      {"'a)", -1},         // the bracket lies in an unclosed run
      {"\"x\\\")\")", 6},
      {"`(`)", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.offset, offset_of(c.text, find_closing(c.text, ')', '('))) << c.text;
  }
}

// Many quoted runs before the hit: each is passed once, and the hit after
// them all is still found.
TEST_F(TextScan, ManyRunsBeforeTheHit) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "'a;b)' + \"(;)\" + ";
  text += "x); y";
  const char* s = text.c_str();
  int close = static_cast<int>(text.size()) - 4;
  EXPECT_EQ(close, offset_of(s, find_char_unquoted(s, ')')));
  EXPECT_EQ(close + 1, offset_of(s, find_char_unquoted(s, ';')));
  EXPECT_EQ(close, offset_of(s, find_closing(s, ')', '(')));
}

}  // namespace
}  // namespace zolk

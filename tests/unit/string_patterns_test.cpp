// replace, replaceAll, split, search, match and matchAll through scripts,
// with text and RegExp patterns, and their cost on long texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;

// Drives the pattern methods through whole scripts. A case pairs a script with the text its result
// must have, and where the script must fail the expected text is ERROR and the code.
class StringPatterns : public testing_harness::ScriptTest {
 protected:
  // gtest builds a new fixture for each test and runs this before SetUp, so both flags already
  // hold when the first script starts.
  StringPatterns() {
    run_phase = true;
    top_call_running = false;
  }
};

// replace changes the first hit alone, even under /g: 'aa' gives "ba". A text pattern leaves $1 in
// the replacement as it is. A RegExp fills it in from its groups, keeps it literal when it has
// none, and raises 2717 for a number above its group count. $10 is read as group ten, so one group
// is too few. A backslash before $1 stops the filling and stays in the result.
TEST_F(StringPatterns, Replace) {
  const script_case cases[] = {
      {"'abcb'.replace('b', 'X')", "\"aXcb\""},
      {"'abc'.replace('z', 'X')", "\"abc\""},
      {"'abc'.replace('', 'X')", "\"Xabc\""},
      {"'a$1'.replace('a', '$1')", "\"$1$1\""},
      {"'xa1'.replace(/(\\w)(\\d)/, '$2$1')", "\"x1a\""},
      {"'a'.replace(/a/, '$1')", "\"$1\""},
      {"'a'.replace(/(a)/, '$2')", "ERROR 2717"},
      {"'a'.replace(/(a)/, '\\\\$1')", "\"\\$1\""},
      {"'ab12'.replace(/(?<y>\\d+)/, '[$<y>]')", "\"ab[12]\""},
      {"'ab12'.replace(/(?<y>\\d+)/, '[$<z>]')", "\"ab[$<z>]\""},
      {"'ab12'.replace(/(?<y>\\d+)/, '[$<y]')", "\"ab[$<y]\""},
      {"'abc'.replace(/x*/, '-')", "\"abc\""},
      {"'aa'.replace(/a/g, 'b')", "\"ba\""},
      {"'xAy'.replace(/a/i, '-')", "\"x-y\""},
      {"'été'.replace(/t/, 'T')", "\"éTé\""},
      {"'a'.replace(/(a)/, '$$ $& $1$10')", "ERROR 2717"},
      {"'ab'.replace(/(a)(b)/, '$$ $& $2$1')", "\"$$ $& ba\""},
      {"'a'.replace('a', 5)", "ERROR 2720"},
      {"'a'.replace(5, 'b')", "ERROR 2725"},
      {"''.replace(/x*/, 'b')", "\"\""},
  };
  expect_all(cases);
}

// An empty text pattern hits at both ends and between characters, so 'ab' becomes "-a-b-", while
// an empty RegExp match changes nothing. A RegExp without the g flag is refused with 2732.
TEST_F(StringPatterns, ReplaceAll) {
  const script_case cases[] = {
      {"'aa'.replaceAll(/a/, 'b')", "ERROR 2732"},
      {"'aa'.replaceAll(/a/g, '')", "\"\""},
      {"'aab'.replaceAll('a', '')", "\"b\""},
      {"'abc'.replaceAll(/x*/g, '-')", "\"abc\""},
      {"'abc'.replaceAll('z', '-')", "\"abc\""},
      {"'ab'.replaceAll('', '-')", "\"-a-b-\""},
      {"'a1b22'.replaceAll(/(\\d)/g, '<$1>')", "\"a<1>b<2><2>\""},
      {"'a'.replaceAll('a', null)", "ERROR 2730"},
      {"'a'.replaceAll(1, 'x')", "ERROR 2735"},
  };
  expect_all(cases);
}

// The limit drops the pieces beyond it and must be a number, though a number is accepted as
// separator. Captured groups are put between the pieces. An empty text gives one empty piece,
// except under the empty separator, which gives none.
TEST_F(StringPatterns, Split) {
  const script_case cases[] = {
      {"'a,b,,c'.split(',')", "[\"a\",\"b\",\"\",\"c\"]"},
      {"'a,b,,c'.split(',', 2)", "[\"a\",\"b\"]"},
      {"'a,b,,c'.split(',', 0)", "[]"},
      {"''.split(',')", "[\"\"]"},
      {"'aé'.split('')", "[\"a\",\"é\"]"},
      {"''.split('')", "[]"},
      {"'a-b'.split(/(-)/)", "[\"a\",\"-\",\"b\"]"},
      {"'abc'.split(/x*/)", "[\"abc\"]"},
      {"'axb'.split(/X/i)", "[\"a\",\"b\"]"},
      {"'abc'.split()", "[\"abc\"]"},
      {"'a1b2c'.split(1)", "[\"a\",\"b2c\"]"},
      {"'a,b'.split(',', '1')", "ERROR 2740"},
      {"'a1b2c'.split(/\\d/, 2)", "[\"a\",\"b\"]"},
  };
  expect_all(cases);
}

TEST_F(StringPatterns, SearchAndMatch) {
  const script_case cases[] = {
      {"'xabc'.search('a.c')", "1"},
      {"'xabc'.search(/z/)", "-1"},
      {"'abc'.search(/x*/)", "-1"},
      {"'xabc'.search(/x*/)", "0"},
      {"'aéb'.search(/b/)", "2"},
      {"'abc'.search('')", "ERROR 4800"},
      {"'abc'.search('(')", "ERROR 4640"},
      {"'abc'.match()", "[\"\"]"},
      {"'abb'.match(/b+/)", "[0:\"bb\",index:1,input:\"abb\",indices:[0:[1,3],groups:undefined,length:1]]"},
      {"'abab'.match(/b+/g)", "[\"b\",\"b\"]"},
      {"'ab'.match(/x*/g)", "[\"\",\"\"]"},
      {"'ab'.match(/z/g)", "null"},
      {"'ab'.match(/x*/)", "null"},
      {"'1x2x'.matchAll(/(\\d)x/g)", "[[\"1x\",\"1\"],[\"2x\",\"2\"]]"},
      {"'aa'.matchAll(/a/)", "ERROR 2745"},
      {"'aa'.matchAll('a')", "[[\"a\"],[\"a\"]]"},
      {"'ab'.matchAll(/x*/g)", "[]"},
      {"''.search(/x*/)", "-1"},
      {"''.match(/x*/)", "null"},
      {"''.matchAll(/x*/g)", "[]"},
      {"''.replace(/x*/g, 'a')", "\"\""},
      {"''.replaceAll(/x*/g, 'a')", "\"\""},
  };
  expect_all(cases);
}

// A long text: every method visits it once, so a million units pass in
// a moment even in a sanitizer build; a re-scan per match would not.
TEST_F(StringPatterns, LongTexts) {
  const char* build =
      "var parts = []; for (var i = 0; i < 20000; i++) parts.push('line ' + i + ': fox 42 dogs\\n');"
      " var text = parts.join(''); ";
  // The split by digits meets two numbers on each of 20000 lines. That makes 40000 separators,
  // hence 40001 pieces plus 40000 captured groups, 80001 in all. Removing the last "dogs" and its
  // line feed takes off 5 units.
  const script_case cases[] = {
      {"text.split(/(\\d+)/).length", "80001"},
      {"text.match(/\\bfox\\b/g).length", "20000"},
      {"text.replaceAll(/o/g, '0').length == text.length", "true"},
      {"text.replace(/dogs\\n$/, '').length == text.length - 5", "true"},
      {"text.matchAll(/(\\d+) dogs/g).length", "20000"},
      {"text.split('\\n').length", "20001"},
      {"text.replaceAll('fox', 'cat').search(/fox/)", "-1"},
  };
  for (const auto& c : cases) {
    // gtest calls SetUp once per test, so the loop repeats it to prepare the engine for each
    // script. The first script therefore runs after two calls.
    SetUp();
    std::string script = std::string(build) + c.script;
    EXPECT_EQ(run(script), c.expected) << c.script;
  }
}

}  // namespace
}  // namespace zolk

// String methods without patterns through scripts, and the UTF-8 walks.
#include "builtins/string_methods.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;

// Scripts check the methods as a user calls them, and the Utf8Walk tests further down check the
// character walks underneath directly.
class StringMethods : public testing_harness::ScriptTest {};

// Positions count characters, but length counts bytes: three characters of 3 bytes and three of 1
// byte give 12. An index that is a string is not converted and acts as 0. substring puts its
// bounds in order, so (4, 1) reads characters 1 to 3. charCodeAt refuses a 4-byte character with
// an error, though charAt steps over one as a single character.
TEST_F(StringMethods, CharactersCountNotBytes) {
  const script_case cases[] = {
      {"var s = '日本語abc'; s.charAt(1)", "\"本\""},
      {"var s = '日本語abc'; s.charAt(-1)", "\"\""},
      {"var s = '日本語abc'; s.charAt(6)", "\"\""},
      {"var s = '日本語abc'; s.charAt()", "\"日\""},
      {"var s = '日本語abc'; s.charAt('2')", "\"日\""},
      {"var s = '日本語abc'; s.charCodeAt(0)", "26085"},
      {"var s = '日本語abc'; s.charCodeAt(5)", "99"},
      {"var s = '日本語abc'; s.charCodeAt(6)", "NaN"},
      {"var s = '日本語abc'; s.indexOf('a')", "3"},
      {"var s = '日本語abc'; s.slice(-2)", "\"bc\""},
      {"var s = '日本語abc'; s.substring(4, 1)", "\"本語a\""},
      {"var s = '日本語abc'; s.length", "12"},
      {"'é'.charCodeAt(0)", "233"},
      {"'😀'.charCodeAt(0)", "ERROR 1595"},
      {"'a😀b'.charAt(2)", "\"b\""},
  };
  expect_all(cases);
}

// The methods differ in how they take a position. indexOf refuses a Float even when whole, while
// includes and startsWith take its floor. endsWith ignores a position that is not a number and
// uses the full length. A position outside the text is moved to the nearer end, so an empty search
// text at 99 is found at 6. For lastIndexOf the position is the last allowed start: from 3, 'b' is
// found at 1, not at 4. includes checks the position before the search text, so with both wrong
// the error is 2780.
TEST_F(StringMethods, Search) {
  const script_case cases[] = {
      {"'abcabc'.indexOf('c', 3)", "5"},
      {"'abcabc'.indexOf('')", "0"},
      {"'abcabc'.indexOf('', 4)", "4"},
      {"'abcabc'.indexOf('', 99)", "6"},
      {"'a1b'.indexOf(1)", "1"},
      {"'abcabc'.indexOf('c', 1.0)", "ERROR 2700"},
      {"'abcabc'.indexOf('c', -5)", "2"},
      {"'abc'.indexOf('bcd')", "-1"},
      {"'語語x'.indexOf('x', 1)", "2"},
      {"'aaa'.lastIndexOf('aa')", "0"},
      {"'abcabc'.lastIndexOf('b', 3)", "1"},
      {"'abcabc'.lastIndexOf('b')", "4"},
      {"'abcabc'.lastIndexOf('')", "6"},
      {"'abcabc'.lastIndexOf('z')", "-1"},
      {"'abcabc'.lastIndexOf('b', 'x')", "ERROR 2705"},
      {"'日本日本'.lastIndexOf('日')", "2"},
      {"'abcabc'.lastIndexOf('bc', 4)", "4"},
      {"'abcabc'.lastIndexOf('bc', 3)", "1"},
      {"'cab'.lastIndexOf('c', -2)", "0"},
      {"'abc'.lastIndexOf('', 2)", "2"},
      // Invalid UTF-8: one three-byte character holds the two search bytes,
      // but fewer characters than the search text has are left.
      {"'\xE3\xA9\xA9'.indexOf('\xA9\xA9')", "-1"},
      {"'\xE3\xA9\xA9'.indexOf('\xA9')", "1"},
      {"'abc'.includes('')", "true"},
      {"'abc'.includes('c', 5)", "false"},
      {"'abc'.includes('c', 2.9)", "true"},
      {"'abc'.includes('a', -3)", "true"},
      // A Float position is its floor, not narrowed to 32 bits.
      {"'abc'.includes('a', 1e10)", "false"},
      {"'abc'.includes('a', -1e10)", "true"},
      {"'abc'.includes('a', 1e300)", "false"},
      {"'abc'.includes('a', 'x')", "ERROR 2780"},
      {"'abc'.includes(1)", "ERROR 2785"},
      {"'abc'.includes(1, 'x')", "ERROR 2780"},
      {"'日本語'.startsWith('本', 1)", "true"},
      {"'abc'.startsWith('ab')", "true"},
      {"'abc'.startsWith('abcd')", "false"},
      {"'abc'.startsWith('', 9)", "true"},
      {"'abc'.startsWith('a', 1e10)", "false"},
      {"'abc'.startsWith('a', 0.5)", "true"},
      {"'abc'.startsWith('a', -1e10)", "true"},
      {"'abc'.startsWith('a', null)", "ERROR 2805"},
      {"'abc'.startsWith(['a'])", "ERROR 2810"},
      {"'日本語'.endsWith('語')", "true"},
      {"'abc'.endsWith('b', 2)", "true"},
      {"'abc'.endsWith('a', 'x')", "false"},
      {"'abc'.endsWith('c', 10)", "true"},
      {"'abc'.endsWith('c', 1e10)", "true"},
      {"'abc'.endsWith('c', 1e300)", "true"},
      {"'abc'.endsWith('c', -1e10)", "false"},
      {"'abc'.endsWith('abcd')", "false"},
      {"'abc'.endsWith(3)", "ERROR 2815"},
  };
  expect_all(cases);
}

// slice counts negative positions from the end and gives an empty text when the bounds cross;
// substring moves them to 0 and swaps crossed bounds. So substring(10, 2) becomes 6 and 2 and
// reads "cdef". slice checks its second argument first, which shows when both are wrong: the error
// is 2710. substring and substr fall back to 0 for a start they can't use instead of failing. The
// second argument of substr is a count, and a negative one gives an empty text.
TEST_F(StringMethods, Slices) {
  const script_case cases[] = {
      {"'abcdef'.slice(-10, 2)", "\"ab\""},
      {"'abcdef'.slice(4, 2)", "\"\""},
      {"'abcdef'.slice(1.5)", "ERROR 2715"},
      {"'abcdef'.slice(1, 'x')", "ERROR 2710"},
      {"'abcdef'.slice('x', 'y')", "ERROR 2710"},
      {"'abcdef'.slice(2, -1)", "\"cde\""},
      {"'abcdef'.slice(2, 99)", "\"cdef\""},
      {"'abcdef'.slice(9)", "\"\""},
      {"'abcdef'.slice(-3, -1)", "\"de\""},
      {"'abcdef'.slice(2, -10)", "\"\""},
      {"'abcdef'.substring(4)", "\"ef\""},
      {"'abcdef'.substring(10, 2)", "\"cdef\""},
      {"'abcdef'.substr(2)", "\"cdef\""},
      {"'abcdef'.substring(1.5)", "\"abcdef\""},
      {"'abcdef'.substring(-3, 2)", "\"ab\""},
      {"'abcdef'.substring(2, 2)", "\"\""},
      {"'abcdef'.substring(5, 99)", "\"f\""},
      {"'abc'.substr('x')", "\"abc\""},
      {"'abc'.substr(-2)", "\"bc\""},
      {"'abc'.substr(1, -1)", "\"\""},
      {"'abc'.substr(1, 10)", "\"bc\""},
      {"'abc'.substr(-10, 2)", "\"ab\""},
      {"'日本語'.substr(1, 1)", "\"本\""},
      {"'abc'.substr(5)", "\"\""},
  };
  expect_all(cases);
}

// Case changes touch ASCII letters only, so é stays as it is. repeat drops the fraction of its
// count. The size limit applies to the resulting length, not to the count: an empty string may be
// repeated 3e9 times, while one letter repeated as often gives 1400. A large negative count must
// still be reported as negative and not wrap into a valid one.
TEST_F(StringMethods, CaseConcatRepeat) {
  const script_case cases[] = {
      {"'aBc1é'.toUpperCase()", "\"ABC1é\""},
      {"'AbC1É'.toLowerCase()", "\"abc1É\""},
      {"'a'.concat(1, [2], 'b')", "\"a1[2]b\""},
      {"'a'.concat(2.5, null)", "\"a2.5null\""},
      {"'ab'.repeat(3)", "\"ababab\""},
      {"'ab'.repeat(2.7)", "\"abab\""},
      {"'ab'.repeat(0)", "\"\""},
      {"''.repeat(2147483647)", "\"\""},
      {"'ab'.repeat(-1)", "ERROR 2800"},
      {"'ab'.repeat('2')", "ERROR 2795"},
      {"'ab'.repeat(2147483647)", "ERROR 1400"},
      {"'a'.repeat(3e9)", "ERROR 1400"},
      {"'ab'.repeat(1e300)", "ERROR 1400"},
      {"'ab'.repeat(-1e10)", "ERROR 2800"},
      {"''.repeat(3e9)", "\"\""},
      {"'a'.localeCompare('b')", "ERROR 2787"},
  };
  expect_all(cases);
}

// The target length counts characters: padding 'abc' to 8 needs 5 more, and '日本' is repeated and
// cut to 日本日本日. An empty pad text acts as a space. padEnd and padStart report the same mistakes
// under different numbers, so the two can't share one error path without passing the number along.
TEST_F(StringMethods, Padding) {
  const script_case cases[] = {
      {"'abc'.padEnd(6, '12')", "\"abc121\""},
      {"'abc'.padStart(5)", "\"  abc\""},
      {"'abc'.padEnd(2)", "\"abc\""},
      {"'abc'.padEnd(5, '')", "\"abc  \""},
      {"'abc'.padStart(8, '日本')", "\"日本日本日abc\""},
      {"'語'.padEnd(3, 'x')", "\"語xx\""},
      {"'abc'.padEnd('5')", "ERROR 2760"},
      {"'abc'.padEnd(5, 1)", "ERROR 2765"},
      {"'abc'.padStart(5.0)", "ERROR 2770"},
      {"'abc'.padStart(5, null)", "ERROR 2775"},
      {"'abc'.padStart(2147483647, 'xy')", "ERROR 1400"},
  };
  expect_all(cases);
}

// With nothing to pad, the result is the same handle as the receiver, not an equal copy.
TEST_F(StringMethods, PadEndReturnsTheReceiverItself) {
  testing_harness::run_value("var s = 'abc'; var t = s.padEnd(2)");
  value_handle s = testing_harness::run_value("s");
  value_handle t = testing_harness::run_value("t");
  EXPECT_EQ(s, t);
}

// Trimming in place is allowed only for a value that nothing else holds. The loop trims the same
// variable and the same literal three times, so a change to either would show in the later rounds
// or in the printed variables.
TEST_F(StringMethods, Trimming) {
  const script_case cases[] = {
      {"' \\t x \\r\\n'.trim()", "\"x\""},
      {"'  '.trimStart()", "\"\""},
      {"''.trim()", "\"\""},
      {"'  a b  '.trimStart()", "\"a b  \""},
      {"'  a b  '.trimEnd()", "\"  a b\""},
      {"'  a b  '.trimLeft()", "\"a b  \""},
      {"'  a b  '.trimRight()", "\"  a b\""},
      // A temporary is trimmed where it lies; the variables keep their texts.
      {"var a = '  x'; var b = 'y  '; var c = (a + b).trim(); a + '|' + b + '|' + c",
       "\"  x|y  |xy\""},
      {"var a = ' q '; var r = ''; for (var i = 0; i < 3; i++) r += a.trim() + ' x '.trim(); r",
       "\"qxqxqx\""},
      {"(' ab ' + 'c ').trim().toUpperCase()", "\"AB C\""},
      {"(' ab' + ' ').trim().length", "2"},
  };
  expect_all(cases);
}

// The number of arguments is checked per method: charAt takes at most one and trim takes none.
TEST_F(StringMethods, CountErrorsComeFromTheTable) {
  const script_case cases[] = {
      {"'abc'.charAt(1, 2)", "ERROR 2830"},
      {"'abc'.trim(1)", "ERROR 2825"},
      {"'abc'.at()", "ERROR 2825"},  // reaches concat, which needs an argument
      {"'abc'.at(1)", "\"abc1\""},
  };
  expect_all(cases);
}

// The character walk by the lead-byte table, one byte at a time.
int32_t plain_count(const std::string& text) {
  int32_t count = 0;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // A continuation byte in lead position counts as one character by itself, as do 0xFE and 0xFF.
    // The old five- and six-byte forms are stepped over whole.
    size_t n = lead < 0xC0   ? 1
               : lead < 0xE0 ? 2
               : lead < 0xF0 ? 3
               : lead < 0xF8 ? 4
               : lead < 0xFC ? 5
               : lead < 0xFE ? 6
                             : 1;
    // The walk ends at a NUL, at a sequence that runs past the end, or at one with a NUL inside
    // it. When no NUL follows, find returns npos, which is larger than any offset, so the last
    // test is false.
    if (lead == 0 || i + n > text.size() || text.find('\0', i) < i + n) break;
    i += n;
    count++;
  }
  return count;
}

// Long ASCII runs are stepped over in blocks: a multi-byte character, a NUL
// or a cut sequence at any offset must give the same walk as one byte at a
// time.
TEST(Utf8Walk, BlockStepsAgreeWithAPlainWalk) {
  // A two-byte and a three-byte character, a NUL, a lead byte without its continuation, and a lone
  // continuation byte. The NUL needs the count constructor, since a literal would end at it and
  // give an empty string.
  const std::string inserts[] = {"é", "語", std::string(1, '\0'), "\xE3", "\x80"};
  for (const std::string& insert : inserts) {
    // A step of 7 moves the insert through different offsets within a block and across block
    // borders.
    for (size_t at = 0; at < 150; at += 7) {
      std::string text(200, 'a');
      // Overwrites as many bytes as it inserts, so the text stays 200 bytes long. After a bare
      // 0xE3 the next two letters are taken as the rest of its character.
      text.replace(at, insert.size(), insert);
      auto n = static_cast<int32_t>(text.size());
      int32_t expected = plain_count(text);
      EXPECT_EQ(utf8_count_chars(text.c_str(), n), expected) << at;
      int64_t skipped = 0;
      // 1000 is more characters than the text has, so the walk must stop by itself and report how
      // many it passed.
      utf8_skip_chars_within(text.c_str(), static_cast<uint32_t>(n), 1000, &skipped);
      EXPECT_EQ(skipped, expected) << at;
      const char* p =
          utf8_skip_chars_within(text.c_str(), static_cast<uint32_t>(n), at + 3, &skipped);
      // With at + 3 characters the target lies just behind the insert, where a wrong block step
      // would show. The walk with a length and the one without must end at the same byte.
      EXPECT_EQ(p, utf8_skip_chars(text.c_str(), static_cast<int32_t>(at + 3))) << at;
    }
  }
}

// The é at character 997 takes two bytes, so from character 998 on, byte offsets are one ahead of
// character positions. Each call reads at or around that place, and a method that mixed the two up
// would be off by one.
TEST_F(StringMethods, LongTextsInScripts) {
  EXPECT_EQ(run("var s = ''; for (var i = 0; i < 1000; i++) s += i == 997 ? 'é' : 'a';"
                " s.indexOf('é') + ' ' + s.charCodeAt(997) + ' ' + s.charAt(999) + ' ' +"
                " s.lastIndexOf('a', 998) + ' ' + s.slice(-2) + ' ' + s.substring(996, 998)"),
            "\"997 233 a 998 aa aé\"");
}

// A character that is cut off is not counted and not stepped over: asked for 5 characters, the
// walk stays at its lead byte, after a and b.
TEST(Utf8Walk, CutSequencesEndTheWalk) {
  const char cut[] = "ab\xE6\x97";  // a three-byte lead with one byte after it
  EXPECT_EQ(utf8_count_chars(cut, 4), 2);
  EXPECT_EQ(utf8_skip_chars(cut, 5), cut + 2);
  EXPECT_EQ(utf8_char_bytes(cut + 2), 0);
  const char lone[] = "\x80\xFE\xF8\x80\x80\x80\x80";  // lone, 0xFE, a five-byte form
  // The 7 bytes make 3 characters: 0x80 alone, 0xFE alone, and 0xF8 with its four continuation
  // bytes.
  EXPECT_EQ(utf8_count_chars(lone, 7), 3);
  EXPECT_EQ(utf8_lead_bytes(0xFC), 6);
  // A NUL has zero bytes, which lets a walk use the result as its end mark.
  EXPECT_EQ(utf8_lead_bytes(0), 0);
}

// The size is given in bytes, without the closing NUL, but start and count are in characters.
// Skipping 2 and taking 2 gives "語a", whose length is 3 + 1 = 4 bytes.
TEST_F(StringMethods, NewSubstringCountsCharacters) {
  const char text[] = "日本語abc";
  value_handle s = string_new_substring(text, sizeof text - 1, 2, 2);
  uint32_t length = 0;
  EXPECT_EQ(std::string(string_text(s, &length)), "語a");
  EXPECT_EQ(length, 4u);
  value_discard(s);
}

}  // namespace
}  // namespace zolk

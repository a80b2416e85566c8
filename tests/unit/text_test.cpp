// Tests of the text utilities: excerpts, quote-aware scanning, comment
// removal, UTF-8 / UTF-16 conversion, paths and text_buffer.
#include "engine/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

// The utilities work on plain C strings, but some of them raise engine errors. The fixture
// therefore resets the store, the names and the frames before each test.
class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    names_reset();
    frames_reset();
  }
  // Switches off the allocation failure that the reserve test arms, so it cannot reach the next
  // test if that one ends early.
  void TearDown() override { heap_fail_after(0); }

  // Runs f under frame 0 and returns the raised error's message ("" when
  // nothing was raised).
  template <typename F>
  std::string raised(F f) {
    // Starting from an empty frame stack lets one test call this several times; a try frame left
    // over from an earlier raise would otherwise stay below the new one.
    frames_reset();
    frame_push(frame_type::try_);
    return testing_harness::raised_by(f).message;
  }
};

std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// ---- text_snippet ----

TEST_F(Text, SnippetCutsAtLineEndLimitAndEnd) {
  struct Case {
    const char* text;
    int32_t max;
    const char* expected;
  } cases[] = {
      {"abc\r\ndef", 120, "abc"},
      {"abc\ndef", 120, "abc"},
      {"a\rb", 120, "a\rb"},        // a carriage return alone stays
      {"short", 120, "short"},
      {"abcdef", 3, "abc"},
      {"あいう", 2, "あい"},         // characters, not bytes
      {"\nabc", 120, ""},
      {"", 20, ""},
      {"a\xE3", 120, "a\xE3"},      // a sequence cut by the text end
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.expected, text_snippet(c.text, c.max)) << c.text;
  }
}

TEST_F(Text, SnippetStopsBefore510Bytes) {
  std::string three = repeat("あ", 300);
  std::string s = text_snippet(three.c_str(), 256);
  // The byte mark wins over the character limit here: 170 characters of 3 bytes make 510, well
  // before the 256 allowed.
  EXPECT_EQ(510u, s.size());
  EXPECT_EQ(repeat("あ", 170), s);

  // A character that would cross the mark is left out whole.
  std::string mixed = repeat("x", 509) + "あ";
  // 509 bytes and a character of 3 would make 512, so the result stops at 509 rather than
  // splitting the character.
  EXPECT_EQ(repeat("x", 509), text_snippet(mixed.c_str(), 600));

  std::string ascii = repeat("y", 600);
  EXPECT_EQ(510u, std::strlen(text_snippet(ascii.c_str(), 600)));
}

TEST_F(Text, TwoSnippetsInOneMessageBothSurvive) {
  char message[256];
  std::snprintf(message, sizeof message, "%s / %s", text_snippet("first\nx", 120),
                text_snippet("second", 120));
  EXPECT_STREQ("first / second", message);

  std::vector<const char*> seen;
  // The temporary string dies at the end of this statement, so a snippet must not point into its
  // argument. Eight results stay readable together; code that keeps more of them has no support
  // from this test.
  for (int i = 0; i < 8; ++i) seen.push_back(text_snippet(std::to_string(i).c_str(), 120));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::to_string(i), seen[i]);
}

// ---- quote-aware scanning ----

TEST_F(Text, InQuote) {
  struct Case {
    const char* text;
    char target;  // the position is the first occurrence of target
    int expected;
    char quote;
  } cases[] = {
      {"a \"b\" c", 'b', 1, '"'},
      {"a \"b\" c", 'c', 0, 0},
      {"'x\\'y' z", 'y', 1, '\''},   // an escaped quote does not close
      {"'x\\'y' z", 'z', 0, 0},
      {"\"a\\\\\" b", 'b', 0, 0},    // an escaped backslash does not escape
      {"`abc", 'c', 1, '`'},         // unclosed run
      {"\"it's\" q", 'q', 0, 0},     // other quote characters inside a run
      {"'a' \"b\" 'c' d", 'c', 1, '\''},
  };
  for (const Case& c : cases) {
    char quote = 0;
    // Looks for the first occurrence, so a case must not contain its target earlier in the text.
    const char* position = std::strchr(c.text, c.target);
    EXPECT_EQ(c.expected, text_in_quote(c.text, position, &quote)) << c.text;
    // The quote character is compared only for positions inside a run; outside one the expected 0
    // in the table is not checked.
    if (c.expected) {
      EXPECT_EQ(c.quote, quote) << c.text;
    }
  }
}

// Offsets are in bytes: in f('a;b'); g the semicolon at 4 lies in the quotes and the one at 8 is
// the hit. A backslash outside quotes hides the character after it, so a\;b;c gives 4, not 2.
TEST_F(Text, FindCharUnquoted) {
  struct Case {
    const char* text;
    char c;
    int offset;  // -1 for null
  } cases[] = {
      {"f('a;b'); g", ';', 8},
      {"a\\;b;c", ';', 4},
      {"'a\\;b'; x", ';', 6},        // an escaped hit inside a run
      {"\"it's\";", ';', 6},
      {"`x;y` ; z", ';', 6},
      {"\"x;", ';', -1},             // only inside an unclosed run
      {"abc", ';', -1},
  };
  for (const Case& c : cases) {
    const char* hit = find_char_unquoted(c.text, c.c);
    int offset = hit ? static_cast<int>(hit - c.text) : -1;
    EXPECT_EQ(c.offset, offset) << c.text;
  }
}

// The scan begins just after an opening bracket that is not part of the text. In a(b)c) d the
// inner pair cancels out and the bracket at 5 closes the outer one; a(b) alone has nothing left
// for it and gives null.
TEST_F(Text, FindClosing) {
  struct Case {
    const char* text;
    int offset;
  } cases[] = {
      {"a(b)c) d", 5},
      {"a(')')b) x", 7},
      {"(\"(\"))", 5},
      {"x)", 1},
      {"(a)(b)) x", 6},
      {"((x)) y)", 7},
      {"a(b", -1},
      {"a(b)", -1},
  };
  for (const Case& c : cases) {
    const char* hit = find_closing(c.text, ')', '(');
    int offset = hit ? static_cast<int>(hit - c.text) : -1;
    EXPECT_EQ(c.offset, offset) << c.text;
  }
}

// ---- strip_comments ----

std::string stripped(const char* text) {
  std::string s = text;
  // strip_comments edits its argument in place, so it gets a writable copy with its own
  // terminator. The result is read up to the first NUL, which shows when the text has been
  // shortened.
  std::vector<char> buffer(s.begin(), s.end());
  buffer.push_back('\0');
  strip_comments(buffer.data());
  return buffer.data();
}

// Comments turn into spaces of the same length, so code after them keeps its column. A line
// comment that runs to the end of the text is cut off instead. The line feed after a line comment
// stays, but a carriage return before it is blanked. Whether a slash starts a RegExp depends on
// what precedes it: after a name, a number, a string or a closing bracket it divides, while after
// an operator, an opening bracket, a comma, return or typeof it opens a literal.
TEST_F(Text, StripComments) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"var a = 1; /* x */ var b = '/* not */';", "var a = 1;         var b = '/* not */';"},
      {"x = 'a//b'; // c\ny", "x = 'a//b';     \ny"},
      {"a = 1; // end", "a = 1; "},
      {"/* it's */ a = 1;", "           a = 1;"},
      {"// it's\nb = 1; // x\nc = 'd';", "       \nb = 1;     \nc = 'd';"},
      {"/* \"x */ y = \"z\";", "         y = \"z\";"},
      {"// a /* b\nc = 1;", "         \nc = 1;"},
      {"s = \"a\\\"/*b\"; t = `x//y`;", "s = \"a\\\"/*b\"; t = `x//y`;"},
      {"/* a */ /* b */ c", "                c"},
      {"a = 1;\r\n// c\r\nb", "a = 1;\r\n     \nb"},
      {"x = 1 /*/ 2 */;", "x = 1         ;"},
      {"a = \"open /* x", "a = \"open /* x"},  // an unclosed run ends the scan
      {"a = 4 / 2; b = 1;", "a = 4 / 2; b = 1;"},
      // RegExp literals are passed whole where the tokenizer reads one.
      {"s.replace(/\\//g, \"-\")", "s.replace(/\\//g, \"-\")"},
      {"r = /[/]/; // c", "r = /[/]/; "},
      {"r = /[//]/ + 1", "r = /[//]/ + 1"},
      {"r = /a\\/\\/b/", "r = /a\\/\\/b/"},
      {"r = /'/g; t = '//x'; // c", "r = /'/g; t = '//x'; "},
      {"f(a, /\\/\\//) // c", "f(a, /\\/\\//) "},
      {"x = !/\\//.test(s) && [/\\//, {k: /\\//}]", "x = !/\\//.test(s) && [/\\//, {k: /\\//}]"},
      {"return /\\//.test(s); // c", "return /\\//.test(s); "},
      {"t = typeof /\\//g", "t = typeof /\\//g"},
      {"x = a / b / c; // c", "x = a / b / c; "},
      {"x = a //comment\ny", "x = a          \ny"},
      {"x = (a) / 2 / (b) // c", "x = (a) / 2 / (b) "},
      {"x = h[1] / 2 // c", "x = h[1] / 2 "},
      {"x = 'a' / 2 // c", "x = 'a' / 2 "},
      {"x = 4. / 2 // c", "x = 4. / 2 "},
      {"x = /a/g / 2 // c", "x = /a/g / 2 "},
      {"x = a /* y */ / b /* z */", "x = a         / b        "},
      {"x = /* y */ /\\//", "x =         /\\//"},
      {"a = 1;\n/\\//g.test(s); // c", "a = 1;\n/\\//g.test(s); "},
      {"/\\//.test(s) // c", "/\\//.test(s) "},
      {"x = y++ / 2 // c", "x = y++ / 2 // c"},  // the tokenizer reads a RegExp there too
      {"x = y++ /\n2 // c", "x = y++ /\n2 "},  // a RegExp does not run past its line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, stripped(c.text)) << c.text;
  }
}

TEST_F(Text, BlockCommentKeepsLineFeeds) {
  const char* text = "a = 1;\n/* one\ntwo\nthree */ b = 2;\nc = 3;";
  std::string out = stripped(text);
  // ASSERT ends the test here on a mismatch, because the loop uses one index for both texts.
  ASSERT_EQ(std::strlen(text), out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(text[i] == '\n', out[i] == '\n') << i;
  }
  // The same offset in both texts means that error positions taken from the stripped script still
  // fit the source.
  EXPECT_EQ(std::string(text).find("b = 2;"), out.find("b = 2;"));
  EXPECT_EQ(std::string::npos, out.find("one"));
}

TEST_F(Text, UnterminatedBlockCommentRaises1580) {
  for (const char* text : {"a /* x", "/* it's\n*", "s = '*/'; /* x * /"}) {
    std::string message = raised([&] { stripped(text); });
    EXPECT_NE(std::string::npos, message.find("1580")) << text << ": " << message;
    EXPECT_NE(std::string::npos, message.find("コメント不正")) << text;
  }
  EXPECT_EQ("", raised([] { stripped("b = '*/'; /* '*/ c"); }));
}

// ---- UTF-16 to UTF-8 ----

std::string to_multi(const std::u16string& units, int32_t capacity, int32_t* written) {
  // capacity counts text bytes without the terminator: 4 is enough for a 4-byte result. The extra
  // element takes the NUL.
  std::vector<char> out(capacity + 1, '#');
  *written = wide_to_multi(units.data(), static_cast<int32_t>(units.size()), out.data(), capacity);
  return std::string(out.data());
}

// A surrogate pair becomes one 4-byte sequence. A surrogate on its own, or a pair in the wrong
// order, is written as 3 bytes per unit: 0xD800 gives ED A0 80. A character that does not fit ends
// the output whole, so 3 bytes of room give nothing for a pair.
TEST_F(Text, WideToMulti) {
  struct Case {
    std::u16string units;
    int32_t capacity;
    const char* expected;
  } cases[] = {
      {u"A", 10, "A"},
      {u"\u00e9", 10, "\xC3\xA9"},
      {u"\u3042", 10, "\xE3\x81\x82"},
      {u"\U0001F600", 10, "\xF0\x9F\x98\x80"},  // a surrogate pair: 4 bytes
      {u"a\U0001F600b", 10, "a\xF0\x9F\x98\x80" "b"},
      {std::u16string(1, char16_t(0xD800)) + u"a", 10, "\xED\xA0\x80" "a"},
      {std::u16string(1, char16_t(0xDC00)), 10, "\xED\xB0\x80"},
      {std::u16string(1, char16_t(0xDC00)) + char16_t(0xD800), 10, "\xED\xB0\x80\xED\xA0\x80"},
      {std::u16string(u"a\0b", 3), 10, "a"},  // a zero unit ends the text
      {u"a\u3042", 3, "a"},                  // the next character does not fit
      {u"a\u3042", 4, "a\xE3\x81\x82"},
      {u"\U0001F600", 3, ""},                // never half of a pair
  };
  for (const Case& c : cases) {
    int32_t written = -1;
    std::string out = to_multi(c.units, c.capacity, &written);
    EXPECT_EQ(c.expected, out);
    // The returned count leaves out the terminator.
    EXPECT_EQ(static_cast<int32_t>(std::strlen(c.expected)), written);
  }
}

// A count of zero still writes the terminator, so old contents of the buffer do not show through.
TEST_F(Text, WideToMultiOfNoUnits) {
  char out[4] = "xyz";
  EXPECT_EQ(0, wide_to_multi(u"abc", 0, out, 3));
  EXPECT_STREQ("", out);
}

// ---- UTF-8 to UTF-16 ----

TEST_F(Text, MultiToWide) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"\xE3\x81\x82", u"\u3042"},
      {"a\xC3\xA9", u"a\u00e9"},
      {"\x80" "a", u"\uFFFD" u"a"},       // a byte that starts no sequence
      {"\xFF\xF8", u"\uFFFD\uFFFD"},
      {"a\xE3\x81", u"a"},                // cut by the end of the input
      {"a\xC3", u"a"},
      {std::string("a\0b", 3), u"a"},     // a NUL ends the text
  };
  for (const Case& c : cases) {
    // A byte yields at most one unit, so the byte count plus two leaves room for the terminator.
    std::vector<char16_t> out(c.bytes.size() + 2, u'#');
    int32_t n = MultiToWide(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), out.data(),
                            static_cast<int32_t>(out.size()));
    EXPECT_EQ(c.expected, std::u16string(out.data(), n));
    EXPECT_EQ(0, out[n]);
  }
}

TEST_F(Text, MultiToWideHonoursByteCount) {
  char16_t out[8];
  // The count limits the reading, not the NUL in the literal: c is left out.
  EXPECT_EQ(2, MultiToWide("abc", 2, out, 4));
  EXPECT_EQ(std::u16string(u"ab"), std::u16string(out, 2));

  char16_t empty[2] = {u'#', u'#'};
  EXPECT_EQ(0, MultiToWide("abc", 0, empty, 2));
  EXPECT_EQ(0, empty[0]);
  // Empty input clears the second unit as well as the first.
  EXPECT_EQ(0, empty[1]);
}

// Four-byte sequences are refused in this direction, although wide_to_multi writes them for
// surrogate pairs. A text with such a character therefore does not survive the way there and back.
TEST_F(Text, MultiToWideOfFourByteSequenceRaises1595) {
  std::string message = raised([] {
    char16_t out[8];
    // The count 5 covers the letter a and the whole 4-byte sequence, so the error comes from its
    // length and not from a cut.
    MultiToWide("a\xF0\x9F\x98\x80", 5, out, 7);
  });
  EXPECT_NE(std::string::npos, message.find("1595")) << message;
  EXPECT_NE(std::string::npos, message.find("MultiToWide 文字の変換エラー(サロゲート文字)"));
}

// ---- path_to_backslash ----

TEST_F(Text, PathToBackslash) {
  EXPECT_STREQ("C:\\lib\\x.dll", path_to_backslash("C:/lib/x.dll"));
  EXPECT_STREQ("", path_to_backslash(""));
  std::string longer = repeat("a/", 200);
  std::string out = path_to_backslash(longer.c_str());
  // The result is limited to 255 bytes: of the 400 given, 127 pairs and one more letter remain.
  // Longer paths are cut without an error.
  EXPECT_EQ(255u, out.size());
  EXPECT_EQ(repeat("a\\", 127) + "a", out);
}

// ---- text_buffer ----

TEST_F(Text, TextBufferGrowsOntoHeapKeepingText) {
  char local[32];
  text_buffer tb;
  text_buffer_init(&tb, local, sizeof local);
  text_buffer_append(&tb, "0123456789", 10);
  EXPECT_EQ(local, tb.data);
  EXPECT_EQ(0, tb.heap);

  std::string more = repeat("z", 20);
  text_buffer_append(&tb, more.data(), 20);  // 10 + 20 + 2 reaches the capacity
  EXPECT_EQ(1, tb.heap);
  EXPECT_NE(local, tb.data);
  // Growth adds the requested 20 and a reserve of 16384 to the old capacity of 32, giving 16436.
  EXPECT_EQ(32 + 20 + 16384, tb.capacity);
  EXPECT_EQ(30, tb.length);
  EXPECT_EQ("0123456789" + more, std::string(tb.data));

  char* heap_data = tb.data;
  // 1030 bytes fit in the grown buffer, so pointers into it stay valid. After a call that does
  // grow, they have to be taken again from tb.data.
  text_buffer_reserve(&tb, 1000);  // room enough: nothing happens
  EXPECT_EQ(heap_data, tb.data);

  text_buffer_free(&tb);
  EXPECT_EQ(0, tb.heap);
  EXPECT_EQ(nullptr, tb.data);
}

TEST_F(Text, TextBufferReserveRaises1400) {
  char local[8];
  text_buffer tb;
  text_buffer_init(&tb, local, sizeof local);
  std::string message = raised([&] {
    // Arms a failure for the next allocation. The request of 100 exceeds the 8 local bytes, so an
    // allocation is sure to be tried.
    heap_fail_after(1);
    text_buffer_reserve(&tb, 100);
  });
  // Stands outside the lambda because the raise jumps out of it; a reset placed after the reserve
  // call would not run.
  heap_fail_after(0);
  EXPECT_NE(std::string::npos, message.find("メモリ領域を取得できません")) << message;
  // A failed growth leaves the buffer on its old storage, so its text can still be used.
  EXPECT_EQ(local, tb.data);

  // No failure is armed now: the size alone has to raise. Adding even two bytes to it in 32 bits
  // would wrap around to 1 and look like a request that fits.
  message = raised([&] { text_buffer_reserve(&tb, 0xFFFFFFFFu); });
  EXPECT_NE(std::string::npos, message.find("メモリ領域を取得できません")) << message;
}

}  // namespace
}  // namespace zolk

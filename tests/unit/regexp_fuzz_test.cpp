// Random patterns and subjects through the compiler, matcher, renderer and
// match results (a fixed seed), and the limits on deep and long matches:
// only raised errors may come out, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "builtins/regexp_compiler.h"
#include "builtins/regexp_matcher.h"
#include "builtins/regexp_methods.h"
#include "engine/errors.h"
#include "engine/regexp_layout.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

// Calls the compiler, search, result builder and renderer directly, without scripts. Calls that
// may raise go through error_code, which turns the raise into a number so that a test can go on
// afterwards. The random test looks for broken bounds on whatever compiles, and the others push
// nesting, node chains, backtracking and subject length towards the limits. Where a limit may or
// may not be reached, a test accepts either the full answer or that limit's own code.
class RegexpFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_harness::engine_reset();
    // The phase is set after the reset, so the reset cannot undo it.
    store_set_phase(store_phase::run);
  }

  // Searches get the address of the unit after the first 0, with a length that excludes both
  // zeros, the same framing that pattern texts have in the engine tests.
  static std::u16string framed(const std::u16string& units) { return u'\0' + units + u'\0'; }
  static std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  }

  // The code of the error a call raised, 0 when it returned.
  template <typename F>
  static uint32_t error_code(F f) {
    // Only the code is wanted, so the value carried by the raise is discarded here. The code text
    // must be numeric, since stoul throws otherwise.
    testing_harness::raised_jump r = testing_harness::raised_by(f);
    if (!r.raised) return 0;
    value_discard(r.value);
    return static_cast<uint32_t>(std::stoul(r.code));
  }
};

// Many pieces are deliberately incomplete, such as a lone bracket or a single backslash that
// escapes whatever piece follows. Joined at random they give valid and broken patterns alike.
const char* const pattern_pieces[] = {
    "a",    "b",    "c",     "x",      "A",     "0",      "1",     " ",     "é",      ".",
    "*",    "+",    "?",     "??",     "*?",    "+?",     "{2}",   "{1,3}", "{2,}?",  "{0}",
    "|",    "(",    ")",     "(?:",    "(?=",   "(?!",    "(?<=",  "(?<!",  "(?<n>",  "[",
    "]",    "[^",   "-",     "^",      "$",     "\\d",    "\\w",   "\\s",   "\\S",    "\\b",
    "\\B",  "\\1",  "\\2",   "\\",     "\\.",   "\\u0041", "\\x4", "\\cA",  "[a-c]",  "[^]",
    "(a)",  "(?:ab)", "[\\d\\W]", "\\n", "(b|c)", "(?:a|)",  "{",    "}",     "\\0",    "[z-a]",
};
// Ten characters, matching the modulo 10 where subjects are built; the closing NUL is never drawn.
// A change in length has to be made in both places.
const char subject_units[] = "abcxA01 \n_";

TEST_F(RegexpFuzz, RandomPatternsAndSubjects) {
  // The standard fixes this generator's output, and plain modulo is used instead of a library
  // distribution, so each platform sees the same patterns. An added draw shifts all that come
  // after it.
  std::mt19937 random(20240611);
  const uint8_t flag_bits[] = {regexp_flag_global, regexp_flag_ignore_case, regexp_flag_multiline,
                               regexp_flag_dot_all, regexp_flag_sticky};
  int compiled = 0;
  for (int round = 0; round < 4000; round++) {
    std::string pattern;
    int pieces = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < pieces; k++)
      pattern += pattern_pieces[random() % (sizeof pattern_pieces / sizeof pattern_pieces[0])];
    uint8_t flags = 0;
    for (uint8_t bit : flag_bits)
      if (random() % 4 == 0) flags |= bit;
    value_handle re = 0;
    uint32_t code = error_code([&] { re = regexp_compile_text(pattern.data(), pattern.size(), flags); });
    if (code != 0) continue;
    compiled++;
    const regexp_block* b = regexp_of(re);
    std::string source;
    error_code([&] {
      // The text is copied because the form object ends with the lambda. If rendering raises,
      // source stays empty and the second compile below is skipped.
      regexp_text_form text(b, true);
      source.assign(text.data(), text.length());
    });
    for (int s = 0; s < 4; s++) {
      std::u16string subject;
      int length = static_cast<int>(random() % 40);
      for (int k = 0; k < length; k++) subject.push_back(subject_units[random() % 10]);
      if (random() % 3 == 0) subject.push_back(u'é');
      std::u16string units = framed(subject);
      int32_t n = static_cast<int32_t>(subject.size());
      // The start may equal the subject's length, so a search from the very end is covered too.
      for (int32_t from = 0; from <= n; from += 1 + static_cast<int32_t>(random() % 5)) {
        int32_t start = -1;
        int32_t end = -1;
        // Starts as the whole pattern's block; the search may point it elsewhere, and the result
        // is then built from that block.
        const regexp_block* groups = b;
        error_code([&] { end = regexp_search(units.data() + 1, n, from, b, &start, flags, &groups); });
        // A raise leaves end at -1, so it is skipped here just like a miss.
        if (end < 0) continue;
        ASSERT_LE(0, start) << pattern;
        ASSERT_LE(start, end) << pattern;
        ASSERT_LE(end, n) << pattern;
        error_code([&] {
          value_discard(regexp_exec_result(end, start, units.data() + 1, n, groups, h_null));
        });
      }
    }
    if (!source.empty() && source.size() > 2) {
      // Strips the slashes and flags: in "/A|B/ig" the last slash is at 4, so three units from
      // position 1 give A|B. Searching from the back passes over slashes inside the pattern.
      std::string inner = source.substr(1, source.rfind('/') - 1);
      // This compile may raise, as rendering can drop escapes; such an error does not fail the
      // test.
      error_code([&] {
        if (!inner.empty()) regexp_free_tree(regexp_compile_text(inner.data(), inner.size(), flags));
      });
    }
    // Freed last, because b points into this tree and is used up to here.
    regexp_free_tree(re);
  }
  // Makes sure enough patterns got past the compiler; otherwise the checks above could pass
  // without having run.
  EXPECT_GT(compiled, 500);
}

// The tests pin 150 levels as refused and 60 as accepted, so the exact limit may lie anywhere
// between.
TEST_F(RegexpFuzz, DeepNestingIsRefused) {
  std::string pattern(150, '(');
  pattern += "a";
  pattern += std::string(150, ')');
  EXPECT_EQ(error_code([&] { regexp_compile_text(pattern.data(), pattern.size(), 0); }), 4642u);
  std::string fine(60, '(');
  fine += "a" + std::string(60, ')');
  EXPECT_EQ(error_code([&] { regexp_compile_text(fine.data(), fine.size(), 0); }), 0u);
}

// A long chain of nodes recurses once per node: either it matches or the
// search stops with 5031, never with an exhausted stack.
TEST_F(RegexpFuzz, LongNodeChainsEndCleanly) {
  std::string pattern;
  // The dot keeps neighbouring letters from merging into one run, so the chain really has 60000
  // nodes, one for each subject unit.
  for (int k = 0; k < 30000; k++) pattern += "a.";
  value_handle re = 0;
  ASSERT_EQ(error_code([&] { re = regexp_compile_text(pattern.data(), pattern.size(), 0); }), 0u);
  std::u16string units = framed(std::u16string(60000, u'a'));
  int32_t start;
  // Differs from the -1 of a miss, so the failure message tells a raise from a search that found
  // nothing.
  int32_t end = -2;
  uint32_t code = error_code([&] {
    end = regexp_search(units.data() + 1, 60000, 0, regexp_of(re), &start, 0);
  });
  EXPECT_TRUE(code == 5031u || end == 60000) << code << " " << end;
}

// Nested repetitions on a subject without a match: the step budget ends
// the search with 5032 when it would run too long.
TEST_F(RegexpFuzz, CatastrophicPatternsEnd) {
  const char* patterns[] = {"(?:(?:a+)+)+b", "(?:a|a)*(?:a|a)*(?:a|a)*b", "(?:a*)*b", "(?:.*)*x",
                            "(?:a+a+)+b"};
  // The subject has no b or x, so none of the patterns can match, and a search that finishes must
  // return -1.
  std::u16string units = framed(std::u16string(3000, u'a') + u"c");
  for (const char* p : patterns) {
    value_handle re = 0;
    ASSERT_EQ(error_code([&] { re = regexp_compile_text(p, std::strlen(p), 0); }), 0u) << p;
    int32_t start;
    int32_t end = 0;
    uint32_t code = error_code([&] {
      end = regexp_search(units.data() + 1, 3001, 0, regexp_of(re), &start, 0);
    });
    EXPECT_TRUE(code == 5032u || (code == 0 && end == -1)) << p << " " << code;
  }
  // The loop above would also pass without any budget stop. This pattern can split the letters
  // between its two a+ in a vast number of ways, so here 5032 is the only accepted outcome.
  const char* slow = "(?:a+a+)+b";
  value_handle re = regexp_compile_text(slow, std::strlen(slow), 0);
  int32_t start;
  EXPECT_EQ(error_code([&] { regexp_search(units.data() + 1, 3001, 0, regexp_of(re), &start, 0); }),
            5032u);
}

// A long subject is scanned without recursion per unit.
TEST_F(RegexpFuzz, LongSubjects) {
  // About a million units with the sole b at the end, so a full match must end at the subject's
  // size.
  std::u16string subject(1 << 20, u'a');
  subject.back() = u'b';
  std::u16string units = framed(subject);
  const char* patterns[] = {"a*b", "(?:a)+b", "[^b]*b", ".*b", "(a+)b", "a+?b"};
  for (const char* p : patterns) {
    value_handle re = regexp_compile_text(p, std::strlen(p), 0);
    int32_t start = -1;
    int32_t end = -1;
    uint32_t code = error_code([&] {
      end = regexp_search(units.data() + 1, static_cast<int32_t>(subject.size()), 0, regexp_of(re),
                          &start, 0);
    });
    // 5031 is not accepted here: a search that recursed for each unit and ran out of stack would
    // fail the test.
    EXPECT_TRUE(code == 5032u || (code == 0 && end == static_cast<int32_t>(subject.size())))
        << p << " " << code << " " << end;
  }
}

}  // namespace
}  // namespace zolk

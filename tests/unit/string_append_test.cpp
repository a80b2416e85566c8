// Appending to a string in place (s += x, s = s + x): only a string that
// nothing else holds changes, reads of it made before stay as they were, and
// its length and capacity field are those of a freshly made string.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scalars.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using testing_harness::run;
using testing_harness::run_value;
using testing_harness::script_case;

namespace {

// Runs scripts whose results would change if an append in place touched a string that something
// else still reads.
class StringAppend : public testing_harness::ScriptTest {
 protected:
  // gtest builds the fixture before it calls SetUp, so the setting is already in place when the
  // harness prepares the test.
  StringAppend() { run_phase = true; }
};

// Most texts start from a joined string such as 'a' + 'b', made at run time. In s + (s += 'z') the
// left operand is read first and must stay "xy" while s grows to "xyz", giving "xyxyz". Likewise s
// += (s = 'new', 'X') appends to the old text. A refused assignment to a const must leave the
// string unchanged.
TEST_F(StringAppend, OtherHoldersAndEarlierReadsKeepTheirText) {
  const script_case cases[] = {
      {"var s = 'a' + 'b'; s += 'c'; s += s; s", "\"abcabc\""},
      {"var s = 'a' + 'b'; s += 1; s += 2.5; s = s + s; s", "\"ab12.5ab12.5\""},
      {"var s = 'a' + 'b', t = s; s += '!'; [t, s]", "[\"ab\",\"ab!\"]"},
      {"var s = 'a' + 'b', t; s += (t = s, '!'); [t, s]", "[\"ab\",\"ab!\"]"},
      {"var s = 'x' + 'y'; var r = s + (s += 'z'); [r, s]", "[\"xyxyz\",\"xyz\"]"},
      {"var s = 'x' + 'y'; var r = s + (s = s + 'z'); [r, s]", "[\"xyxyz\",\"xyz\"]"},
      {"var s = 'p' + 'q'; s == (s += 'r')", "false"},
      {"var s = 'p' + 'q'; s === (s += 'r')", "false"},
      {"var s = 'p' + 'q'; s < (s += 'r')", "true"},
      {"var s = 'g' + 'h'; s += (s = 'new', 'X'); s", "\"ghX\""},
      {"var s = 'g' + 'h'; s = s + (s = 'new', 'X'); s", "\"ghX\""},
      {"var s = 'a' + 'b', t; var r = s + (s = 'c', t = 'd' + 'e', '!'); r", "\"ab!\""},
      {"var a = ['k' + 'l']; var b = a[0]; a[0] += 'z'; [a[0], b]", "[\"klz\",\"kl\"]"},
      {"var a = ['k' + 'l']; a[0] += 'z'; a[0] += 'y'; a", "[\"klzy\"]"},
      {"var h = {q: '1' + '2'}; h.q += '3'; var c = h.q; h.q += '4'; [h.q, c]", "[\"1234\",\"123\"]"},
      {"var s = 'a' + 'b'; function f() { return s; } var t = f(); s += 'c'; [s, t]",
       "[\"abc\",\"ab\"]"},
      {"var s = 'a' + 'b'; var t = (s += 'c'); s += 'd'; [s, t]", "[\"abcd\",\"abc\"]"},
      {"var s = 'a' + 'b'; var a = [s]; s += 'c'; [s, a[0]]", "[\"abc\",\"ab\"]"},
      {"function f() { const s = 'a' + 'b'; try { s = s + 'c'; } catch (e) { return e.name + ' ' + s; } }"
       " f()",
       "\"2320 ab\""},
      {"var s = ''; for (var i = 0; i < 2000; i++) s += i % 10; [s.length, s.charAt(1999)]",
       "[2000,\"9\"]"},
  };
  expect_all(cases);
}

TEST_F(StringAppend, AppendsToTheSameStringWithTheFieldsOfAFreshOne) {
  run("var s = 'a' + 'b'; s += 'c';");
  value_handle first = run_value("s");
  for (int i = 0; i < 300; i++) run("s += 'xyz'; s = s + 0;");
  value_handle last = run_value("s");
  // Equal handles after 600 appends prove that the string grew in place; a copy would have a
  // handle of its own.
  EXPECT_EQ(last, first);  // no new string was made
  auto* cell = cell_as<string_cell>(last);
  // Each round adds "xyz" and "0", 4 bytes, so 300 rounds bring the 3 bytes of "abc" to 1203.
  EXPECT_EQ(cell->length, 3u + 300 * 4);
  // Any spare room kept for growth must not show in this field.
  EXPECT_EQ(cell->capacity, cell->length + 8);
  const char* text = string_text(last, nullptr);
  EXPECT_EQ(std::strlen(text), cell->length);
  EXPECT_EQ(std::string(text, 7), "abcxyz0");
}

TEST_F(StringAppend, OwnTextAcrossGrowth) {
  store_set_phase(store_phase::run);
  value_handle s = value_retain(string_create("0123456789", 10));
  for (int i = 0; i < 12; i++) {
    uint32_t length;
    const char* text = string_text(s, &length);
    // The source is the string's own buffer, so the append has to find the text again once the
    // block has moved. The handle s stays valid throughout.
    string_append(s, text, length);  // the block moves while its text is copied
  }
  uint32_t length;
  const char* text = string_text(s, &length);
  // The length doubles 12 times: 10 * 4096 = 40960.
  ASSERT_EQ(length, 10u << 12);
  EXPECT_EQ(text[length], '\0');
  // The length is a multiple of ten before each doubling, so the digit at i remains i % 10. A
  // stride of 997 samples the text and meets different digits.
  for (uint32_t i = 0; i < length; i += 997) EXPECT_EQ(text[i], '0' + static_cast<char>(i % 10));
  value_release(s);
}

}  // namespace

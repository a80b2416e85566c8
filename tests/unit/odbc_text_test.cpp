// The ODBC driver's narrow-text decision and its column buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/odbc/odbc_text.h"
#include "database/row_record.h"

namespace zolk {
namespace {

// A text and the verdict expected for it: 0 when nothing points to either encoding, -1 when it is
// already UTF-8, and a positive length when it was converted from CP932. The expected output
// counts only in the last case.
struct convert_case {
  const char* name;
  std::string text;
  int32_t result;  // 0, -1, or the UTF-8 length
  const char* out;  // the converted text
};

TEST(OdbcTextConvert, DecidesByTheBytes) {
  // Two CP932 characters of two bytes each become 6 bytes of UTF-8, and the single byte 0xB1
  // becomes 3. The NUL case gives its length explicitly, since the string would otherwise end
  // before the bytes under test.
  const convert_case cases[] = {
      {"ASCII", "abc", 0, ""},
      {"UTF-8", "\xE6\x9D\xB1\xE4\xBA\xAC", -1, ""},
      {"CP932", "\x93\x8C\x8B\x9E", 6, "東京"},
      {"tied scores: UTF-8 wins", "\xC3\xA9\xC3\x81", -1, ""},
      {"a NUL ends the scan", std::string("ab\0\x93\x8C", 5), 0, ""},
      {"0xFE and 0xFF score nothing", "\xFE\xFF", 0, ""},
      {"half-width katakana", "\xB1", 3, "ｱ"},
  };
  for (const convert_case& c : cases) {
    // The zeroed array has one byte more than the room passed on, so the result is terminated for
    // the comparison.
    char out[64] = {};
    int32_t n = odbc_text_convert(c.text.data(), static_cast<int32_t>(c.text.size()), out, 63);
    EXPECT_EQ(n, c.result) << c.name;
    if (n > 0) {
      EXPECT_STREQ(out, c.out) << c.name;
    }
  }
}

TEST(OdbcColumnOf, TextBuffersAreBounded) {
  struct size_case {
    SQLULEN size;
    size_t buffer;
  };
  // The two ordinary sizes follow (size + 2) * 4: 20 gives 88 and 8190 gives 32768. For the last
  // two sizes that product would wrap to 4 in 32 bits, so they must end at the limit and not at a
  // tiny buffer. Size 0 gets the limit too.
  const size_case cases[] = {
      {0, odbc_buffer_limit},
      {20, 88},
      {8190, 32768},
      {(SQLULEN{1} << 30) - 1, odbc_buffer_limit},
      {(SQLULEN{1} << 32) - 1, odbc_buffer_limit},
  };
  for (const size_case& c : cases) {
    odbc_column col = odbc_column_of(-9, c.size, 0);
    EXPECT_EQ(col.buffer, c.buffer) << c.size;
    EXPECT_TRUE(col.wide);
    EXPECT_EQ(col.type, cell_text);
  }
}

TEST(OdbcColumnOf, OtherTypes) {
  EXPECT_EQ(odbc_column_of(4, 10, 0).type, cell_integer);
  EXPECT_EQ(odbc_column_of(2, 10, 2).type, cell_float);
  EXPECT_EQ(odbc_column_of(3, 10, 0).type, cell_integer);
  EXPECT_EQ(odbc_column_of(8, 15, 0).type, cell_float);
  // Text cells are not necessarily wide: this type is fetched as narrow text, unlike type -9
  // above.
  odbc_column date = odbc_column_of(91, 10, 0);
  EXPECT_EQ(date.type, cell_text);
  EXPECT_FALSE(date.wide);
  EXPECT_EQ(date.buffer, 40u);
}

TEST(OdbcUtf8ToWide, PairsSurrogates) {
  char16_t out[8];
  // The four-byte sequence is U+1F600, beyond the 16-bit range, so it takes two units. With the
  // letter that makes 3, and the closing zero is written but not counted.
  int32_t n = odbc_utf8_to_wide("a\xF0\x9F\x98\x80", 5, out, 8);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[1], 0xD83D);
  EXPECT_EQ(out[2], 0xDE00);
  EXPECT_EQ(out[3], 0);
}

}  // namespace
}  // namespace zolk

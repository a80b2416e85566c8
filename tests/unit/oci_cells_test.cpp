// The OCI aggregate's number cells, and CP932 texts read as UTF-16.
#include <gtest/gtest.h>

#include "database/aggregate_folds.h"
#include "database/oci/oci_select.h"
#include "platform/code_page.h"

namespace zolk {
namespace {

// One input with the slot type it must produce. The integer field counts only for slot_integer;
// for slot_float the stored number must equal x itself, unrounded.
struct number_case {
  double x;
  uint16_t type;
  int32_t integer;
};

TEST(OciNumberCell, WholeValuesBecomeIntegersWithinThirtyTwoBits) {
  // A value 1e-8 from a whole number is taken as whole, one 1e-7 away stays a float. Both ends of
  // the 32-bit range are still integers, and -2147483649 just outside is not.
  const number_case cases[] = {
      {0.0, slot_integer, 0},           {10.0, slot_integer, 10},
      {-3.00000001, slot_integer, -3},  {1e-8, slot_integer, 0},
      {2147483647.0, slot_integer, 2147483647}, {-2147483648.0, slot_integer, INT32_MIN},
      {2.5, slot_float, 0},             {-2.9999999, slot_float, 0},
      {5000000000.0, slot_float, 0},    {-2147483649.0, slot_float, 0},
  };
  for (const number_case& c : cases) {
    aggregate_slot slot{};
    oci_number_cell(c.x, &slot);
    EXPECT_EQ(slot.type, c.type) << c.x;
    if (c.type == slot_integer) EXPECT_EQ(slot.value.integer, c.integer) << c.x;
    else EXPECT_EQ(slot.value.number, c.x);
  }
}

TEST(AnsiToWide, ShiftJisTextAndBytesThatAreNoCharacter) {
  char16_t out[8];
  const char tokyo[] = "\x93\x8c\x8b\x9e";
  ASSERT_EQ(ansi_to_wide(tokyo, 4, out, 8), 2);
  EXPECT_EQ(out[0], u'東');
  EXPECT_EQ(out[1], u'京');
  // The literal is split because a hex escape would swallow the following b as another digit. 0xFF
  // is no character and the final 0x93 lacks its second byte, so each becomes U+FFFD.
  const char bad[] = "a\xff" "b\x93";
  ASSERT_EQ(ansi_to_wide(bad, 4, out, 8), 4);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], 0xFFFD);
  EXPECT_EQ(out[2], u'b');
  EXPECT_EQ(out[3], 0xFFFD);
  // With room for one unit the conversion stops after the first character.
  EXPECT_EQ(ansi_to_wide(tokyo, 4, out, 1), 1);
}

}  // namespace
}  // namespace zolk

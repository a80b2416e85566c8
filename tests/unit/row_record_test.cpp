// Fetched cells as values: numbers within and past 32 bits, numeric cells
// decided one by one, NULL and text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/row_record.h"
#include "engine/value_store.h"
#include "script_harness.h"

namespace zolk {
namespace {

using testing_harness::quoted_text;

// A one-row record of the cells, each of the given type.
void fill(row_record* r, const uint8_t* types, const char* const* cells, int32_t n) {
  uint32_t at = 0;
  r->column_count = n;
  for (int32_t c = 0; c < n; c++) {
    r->type[c] = types[c];
    if (cells[c] == nullptr) {
      // A length of -1 stands for NULL. No text is copied, the offset stays unwritten and at does
      // not move.
      r->lengths[c] = -1;
      continue;
    }
    auto length = static_cast<uint32_t>(std::strlen(cells[c]));
    // The extra byte copies the closing zero along with the text.
    std::memcpy(r->text + at, cells[c], length + 1);
    r->offsets[c] = at;
    r->lengths[c] = static_cast<int32_t>(length);
    // One spare byte is left after each closing zero: "2.5" placed at 0 fills bytes 0 to 3 and the
    // next cell starts at 5.
    at += length + 2;
  }
}

std::string values(const row_record& r) {
  std::string out;
  for (int32_t c = 0; c < r.column_count; c++) {
    value_handle v = row_cell_value(r, c);
    out += (c ? " " : "") + quoted_text(v);
    value_discard(v);
  }
  return out;
}

class RowRecordTest : public testing_harness::ScriptTest {};

TEST_F(RowRecordTest, CellsBecomeValues) {
  row_record r;
  const uint8_t types[] = {cell_integer, cell_integer, cell_integer, cell_integer, cell_float, cell_text, cell_text};
  const char* const cells[] = {"2147483647", "-2147483648", "2147483648", "5000000000", "2.5", "", nullptr};
  fill(&r, types, cells, 7);
  // 2147483648 is one past the 32-bit range, so it turns into a floating-point value and prints
  // with ".0". An empty text stays a string, while NULL becomes undefined.
  EXPECT_EQ(values(r), "2147483647 -2147483648 2147483648.0 5000000000.0 2.5 \"\" undefined");
}

TEST_F(RowRecordTest, NumericCellsAreDecidedOneByOne) {
  row_record r;
  const uint8_t types[] = {cell_numeric};
  const char* const first[] = {"3"};
  fill(&r, types, first, 1);
  EXPECT_EQ(values(r), "3");
  const char* const second[] = {"3.5"};
  fill(&r, types, second, 1);
  EXPECT_EQ(values(r), "3.5");
  // Reading a cell must leave the column's type alone, because the next row may hold a fraction
  // where this one held a whole number.
  EXPECT_EQ(r.type[0], cell_numeric);
}

TEST_F(RowRecordTest, LongRowTextsMoveToTheHeap) {
  row_record r;
  std::string big(10000, 'x');
  // fill checks no room before it copies, so the space has to be reserved first.
  r.reserve(0, static_cast<uint32_t>(big.size()) + 4, static_cast<uint32_t>(big.size()));
  EXPECT_TRUE(r.heap);
  const uint8_t types[] = {cell_text};
  const char* const cells[] = {big.c_str()};
  fill(&r, types, cells, 1);
  EXPECT_EQ(values(r), "\"" + big + "\"");
}

}  // namespace
}  // namespace zolk

// Column buffers and the UTF-8 or ANSI decision for narrow texts.
#include "database/odbc/odbc_text.h"

#include <memory>

#include "database/row_record.h"
#include "engine/api.h"
#include "platform/code_page.h"

namespace zolk {

namespace {

// Largest wide buffer, in UTF-16 units, that odbc_ansi_to_utf8 keeps on the stack; texts of 2048
// bytes or more go to the heap.
constexpr int32_t wide_storage_units = 2048;
// A lead of 12 points settles the encoding, so six two-point characters in a row end the scan of a
// long text early.
constexpr int32_t score_gap = 12;

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

odbc_column odbc_column_of(SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits) {
  switch (sql_type) {
    case 1: case 12: case -1: case -8: case -9: case -10: {
      // Testing the size before multiplying keeps size * 4 from overflowing. A size of 20 gives 88
      // bytes, enough for 20 surrogate pairs.
      size_t buffer = size == 0 || size > (odbc_buffer_limit - 8) / 4 ? odbc_buffer_limit
                                                                      : static_cast<size_t>(size) * 4 + 8;
      return {cell_text, true, buffer};
    }
    case -6: case -5: case 4: case 5:
      return {cell_integer, false, 30};
    case 2: case 3:
      // A DECIMAL or NUMERIC without fraction digits counts as an integer; like the other numbers
      // it is fetched as narrow text.
      return {digits > 0 ? cell_float : cell_integer, false, 30};
    case 6: case 7: case 8:
      return {cell_float, false, 30};
    default:
      // Other types, dates among them, arrive as narrow text; in the selects a value too long for
      // this buffer raises 3680.
      return {cell_text, false, 40};
  }
}

int32_t odbc_text_convert(const char* text, int32_t length, char* out, int32_t capacity) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  int32_t utf8 = 0;
  int32_t ansi = 0;
  for (int32_t i = 0; i < length && b[i] != 0 && utf8 - ansi < score_gap && ansi - utf8 < score_gap; i++) {
    unsigned char c = b[i];
    if (c < 0x80) continue;
    if (c >= 0xF0 && c <= 0xF7) {
      i += 3, utf8 += 2;
    } else if (c >= 0xF8 && c <= 0xFB) {
      i += 4, utf8 += 2;
    } else if (c == 0xFC || c == 0xFD) {
      i += 5, utf8 += 2;
    } else if (c <= 0xC1) {
      // These bytes cannot lead a UTF-8 sequence, so the pair scores for ANSI: 82 A0 adds 2 and
      // skips its second byte.
      i += 1, ansi += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 2 < length && is_continuation(b[i + 1]) && is_continuation(b[i + 2])) i += 2, utf8 += 2;
    } else if (c <= 0xDF) {
      // Ambiguous lead bytes weigh only one point: a second byte of 80 to 9F favours ANSI, any
      // other UTF-8.
      if (i + 1 < length && b[i + 1] >= 0x80 && b[i + 1] <= 0x9F) {
        ansi += 1;
      } else {
        utf8 += 1;
      }
      i += 1;
    }
  }
  if (utf8 == 0 && ansi == 0) return 0;
  // A tie goes to UTF-8, and out stays untouched; put_row then copies the fetched bytes itself.
  if (utf8 >= ansi) return -1;
  return odbc_ansi_to_utf8(text, length, out, capacity);
}

int32_t odbc_utf8_to_wide(const char* bytes, int32_t count, char16_t* out, int32_t capacity) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  int32_t written = 0;
  // Stopping two units short leaves room for a surrogate pair and the closing zero.
  for (int32_t i = 0; i < count && written < capacity - 2;) {
    int32_t length = b[i] >= 0xC0 ? utf8_char_length(b[i]) : 1;
    // A sequence cut off by the end of the input is consumed byte by byte, each becoming U+FFFD.
    if (length > 4 || i + length > count) length = 1;
    uint32_t cp = length == 1 ? (b[i] < 0x80 ? b[i] : 0xFFFDu) : b[i] & (0x7Fu >> length);
    for (int32_t k = 1; k < length; k++) cp = cp << 6 | (b[i + k] & 63u);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
      out[written++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[written++] = static_cast<char16_t>(cp);
    }
    i += length;
  }
  if (capacity > 0) out[written] = 0;
  return written;
}

int32_t odbc_ansi_to_utf8(const char* text, int32_t length, char* out, int32_t capacity) {
  char16_t storage[wide_storage_units];
  std::unique_ptr<char16_t[]> heap;
  char16_t* wide = storage;
  int32_t units = wide_storage_units;
  if (length + 1 > wide_storage_units) {
    heap.reset(new char16_t[static_cast<size_t>(length) + 8]);
    wide = heap.get();
    units = length + 8;
  }
  int32_t n = ansi_to_wide(text, static_cast<uint32_t>(length), wide, static_cast<uint32_t>(units));
  return wide_to_multi(wide, n, out, capacity);
}

}  // namespace zolk

// Percent escapes: '%' and two hexadecimal digits for a byte. The one
// escape writer, the one scan that finds and checks escapes, and the
// decoders of request fields and of the URI functions.
#pragma once

#include <cstdint>

namespace zolk {

// Writes b as '%' and two upper-case hexadecimal digits; returns out + 3.
inline char* percent_put(char* out, uint8_t b) {
  constexpr char hex_digits[] = "0123456789ABCDEF";
  out[0] = '%';
  out[1] = hex_digits[b >> 4];
  out[2] = hex_digits[b & 15];
  return out + 3;
}

// 1585 "Encodeバッファーの容量不足": an encoding does not fit its buffer.
[[noreturn]] void raise_encode_overflow();

// Byte offsets of escapes: 2048 in place, then on the heap, growing by 2048.
class percent_escape_list {
 public:
  percent_escape_list() : items_(inline_), count_(0), capacity_(step) {}
  ~percent_escape_list();
  percent_escape_list(const percent_escape_list&) = delete;
  percent_escape_list& operator=(const percent_escape_list&) = delete;

  void push(uint32_t offset) {
    if (count_ == capacity_) grow();
    items_[count_++] = offset;
  }
  uint32_t count() const { return count_; }
  const uint32_t* items() const { return items_; }

 private:
  static constexpr uint32_t step = 2048;
  void grow();
  uint32_t inline_[step];
  uint32_t* items_;
  uint32_t count_;
  uint32_t capacity_;
};

// Lists the escapes of text that decode to a byte outside keep and not 0.
// Every '%' with two bytes after it must start two hexadecimal digits (1510
// "デコード文字不正"); a '%' with fewer after it ends the scan.
void percent_escapes_find(const char* text, uint32_t length, const char* keep,
                          percent_escape_list& escapes);

// Strict decoding of a request field: percent_escapes_find with nothing
// kept, so %00 stays as its three characters. out may be the text itself or
// before it. NUL-terminates out; returns its length.
uint32_t percent_decode(const char* text, uint32_t length, char* out);
// Copies text replacing the escapes at the listed positions (ascending) by
// their bytes, except bytes in keep (copied as the three characters); a bad
// hexadecimal digit raises 1515 "デコード文字不正". NUL-terminates out.
uint32_t uri_decode_strict(const char* text, uint32_t length, uint32_t escape_count,
                           const uint32_t* positions, char* out, const char* keep);
// Every '%' followed by two hexadecimal digits in [start, end) becomes its
// byte (%00 a NUL); anything else is copied. At most out_size - 1 bytes and
// a NUL are written.
uint32_t percent_decode_lenient(const char* start, const char* end, char* out,
                                uint32_t out_size);

// Copies length bytes of text to out + out_position writing the byte at each
// of the listed positions (ascending) as an escape; NUL-terminates. 1585
// when out_capacity is too small. Returns the new length of out.
uint32_t percent_encode_into(const char* text, uint32_t length, uint32_t escape_count,
                             const uint32_t* positions, char* out, uint32_t out_position,
                             uint32_t out_capacity);

}  // namespace zolk

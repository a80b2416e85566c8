// Counted fields and numbers: the reply stream's forms of a number and of a
// text.
//
// Field forms (no separators anywhere in the stream):
//   counted_number  chr('0' + d), the d decimal digits: 12 -> "212", 0 -> "10"
//   counted_field   indicator, decimal digits of the payload's byte length,
//                   payload. Indicator '0' + d: the payload is the text as it
//                   is; 'A' + d: at least one byte was written as %XX (the
//                   length counts the encoded payload). The empty text is "10".
// Bytes kept as they are: A-Z a-z 0-9 and  ; , / ? : @ & = + $ - _ . * ' ( ) #
#pragma once

#include <cstdint>

namespace zolk {

// Room for any counted_number, NUL included.
constexpr uint32_t counted_number_size = 12;
uint32_t counted_number(uint32_t number, char* out);
// A counted_field of the bytes unchanged (the caller knows they need no
// escape); out needs length + 12 bytes. Returns the field length.
uint32_t counted_field_raw(const char* text, uint32_t length, char* out);

// Encodes length bytes of text as a counted_field at the start of *buffer,
// NUL-terminated. When capacity - digits - encoded length - 4 is below 1 the
// buffer is replaced by a heap buffer of capacity + encoded length + 10 +
// digits (the old one freed when *heap_flag was set). Returns the field length.
uint32_t front_encode(const char* text, uint32_t length, char** buffer, uint32_t* capacity,
                      uint32_t* heap_flag);

// What front_encode_fixed does with unescaped bytes that do not fit: the
// error record cuts its message, rows cells and names refuse (1585).
enum class fixed_overflow : uint8_t { cut, refuse };

// Encodes at most length bytes of text (stopping at a NUL) into a caller's
// buffer: the payload from buffer + 10, the indicator and digits just before
// it, *out_start at the indicator; NUL-terminated. An escape that does not
// fit raises 1585 "Encodeバッファーの容量不足"; so do unescaped bytes with
// fixed_overflow::refuse. Returns the field length.
uint32_t front_encode_fixed(const char* text, uint32_t length, char** out_start, char* buffer,
                            uint32_t capacity, fixed_overflow overflow = fixed_overflow::refuse);

// A counted_field of a text, in its own storage (on the heap when long).
class counted_field {
 public:
  counted_field(const char* text, uint32_t length);
  ~counted_field();
  counted_field(const counted_field&) = delete;
  counted_field& operator=(const counted_field&) = delete;
  const char* data() const { return data_; }
  uint32_t length() const { return length_; }

 private:
  char storage_[256];
  char* data_;
  uint32_t capacity_;
  uint32_t heap_;
  uint32_t length_;
};

}  // namespace zolk

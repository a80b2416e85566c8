// Percent escapes: the scan, the decoders and the positional encoder.
#include "wire/percent_coding.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

[[noreturn]] void raise_decode(uint32_t code) { raise_eval_error(code, "デコード文字不正"); }

}  // namespace

void raise_encode_overflow() { raise_eval_error(1585, "Encodeバッファーの容量不足"); }

percent_escape_list::~percent_escape_list() {
  // items_ pointing elsewhere than inline_ is the only mark that the list owns heap memory.
  if (items_ != inline_) heap_free(items_);
}

void percent_escape_list::grow() {
  auto* fresh = static_cast<uint32_t*>(heap_alloc((size_t{capacity_} + step) * sizeof(uint32_t)));
  // The offsets must be copied before the old block is freed.
  std::memcpy(fresh, items_, count_ * sizeof(uint32_t));
  if (items_ != inline_) heap_free(items_);
  items_ = fresh;
  capacity_ += step;
}

void percent_escapes_find(const char* text, uint32_t length, const char* keep,
                          percent_escape_list& escapes) {
  const void* found = std::memchr(text, '%', length);
  while (found != nullptr) {
    auto p = static_cast<uint32_t>(static_cast<const char*>(found) - text);
    // An escape needs p + 2 to be a valid index, so a text ending in "%4" stops the scan without
    // an error.
    if (p + 2 >= length) return;
    int high = hex_digit_value(text[p + 1]);
    int low = hex_digit_value(text[p + 2]);
    if (high < 0 || low < 0) raise_decode(1510);
    char byte = static_cast<char>(high << 4 | low);
    if (byte != '\0' && std::strchr(keep, byte) == nullptr) escapes.push(p);
    // Resumes after the whole escape, so its digits are not scanned again: "%2541" lists offset 0
    // only. The check above ensures p + 3 <= length, so the subtraction cannot wrap.
    found = std::memchr(text + p + 3, '%', length - p - 3);
  }
}

uint32_t percent_decode(const char* text, uint32_t length, char* out) {
  percent_escape_list escapes;
  percent_escapes_find(text, length, "", escapes);
  if (escapes.count() == 0) {
    // memmove, because out may overlap the text.
    std::memmove(out, text, length);
    out[length] = '\0';
    return length;
  }
  return uri_decode_strict(text, length, escapes.count(), escapes.items(), out, "");
}

uint32_t uri_decode_strict(const char* text, uint32_t length, uint32_t escape_count,
                           const uint32_t* positions, char* out, const char* keep) {
  char* o = out;
  uint32_t from = 0;
  for (uint32_t e = 0; e < escape_count; e++) {
    uint32_t p = positions[e];
    // Refuses positions that are out of order or overlap the previous escape, and an escape cut
    // off by the end.
    if (p < from || p + 2 >= length) raise_decode(1515);
    // Output never gets ahead of input, since an escape yields one or three bytes for its three;
    // that permits decoding in place. For "a%41b" with position 1, 'a' is moved, 'A' written, and
    // from becomes 4.
    std::memmove(o, text + from, p - from);
    o += p - from;
    int high = hex_digit_value(text[p + 1]);
    int low = hex_digit_value(text[p + 2]);
    if (high < 0 || low < 0) raise_decode(1515);
    char byte = static_cast<char>(high << 4 | low);
    // Zero is tested first because strchr would find the terminator of keep and leave a listed %00
    // undecoded.
    if (byte != '\0' && keep != nullptr && std::strchr(keep, byte) != nullptr) {
      std::memmove(o, text + p, 3);
      o += 3;
    } else {
      *o++ = byte;
    }
    from = p + 3;
  }
  std::memmove(o, text + from, length - from);
  o += length - from;
  *o = '\0';
  return static_cast<uint32_t>(o - out);
}

uint32_t percent_decode_lenient(const char* start, const char* end, char* out,
                                uint32_t out_size) {
  if (out_size == 0) return 0;
  char* o = out;
  // Holds back one byte for the NUL.
  char* limit = out + out_size - 1;
  const char* p = start;
  while (p < end && o < limit) {
    // The distance to end is checked before the digits are read, and -1 marks no escape.
    int high = *p == '%' && end - p >= 3 ? hex_digit_value(p[1]) : -1;
    int low = high >= 0 ? hex_digit_value(p[2]) : -1;
    if (low >= 0) {
      *o++ = static_cast<char>(high << 4 | low);
      // A failed escape advances by one byte only, so one starting inside it is still found:
      // "%4%41" becomes "%4A".
      p += 3;
    } else {
      *o++ = *p++;
    }
  }
  *o = '\0';
  return static_cast<uint32_t>(o - out);
}

uint32_t percent_encode_into(const char* text, uint32_t length, uint32_t escape_count,
                             const uint32_t* positions, char* out, uint32_t out_position,
                             uint32_t out_capacity) {
  // Summed in 64 bits so that large lengths cannot wrap past the check; the last 1 is for the NUL.
  uint64_t need = static_cast<uint64_t>(out_position) + length + 2ull * escape_count + 1;
  if (need > out_capacity) raise_encode_overflow();
  char* o = out + out_position;
  uint32_t from = 0;
  for (uint32_t e = 0; e < escape_count; e++) {
    uint32_t p = positions[e];
    // A position out of order or past the end stops the escaping without an error, and the rest is
    // copied as it is.
    if (p < from || p >= length) break;
    std::memcpy(o, text + from, p - from);
    o += p - from;
    o = percent_put(o, static_cast<uint8_t>(text[p]));
    from = p + 1;
  }
  // memcpy here requires that text and out do not overlap.
  std::memcpy(o, text + from, length - from);
  o += length - from;
  *o = '\0';
  return static_cast<uint32_t>(o - out);
}

}  // namespace zolk

// Counted fields and numbers of the reply stream.
#include "wire/counted_fields.h"

#include <cstdio>
#include <cstring>

#include "engine/errors.h"
#include "engine/value_store.h"
#include "wire/percent_coding.h"

namespace zolk {

namespace {

constexpr bool byte_kept(uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  // '%' is not in this list, so a literal '%' is itself escaped and a decoder can tell it from an
  // escape. Bytes from 0x80 up match nothing here and are escaped too.
  for (const char* k = ";,/?:@&=+$-_.*'()#"; *k != '\0'; k++)
    if (b == static_cast<uint8_t>(*k)) return true;
  return false;
}

struct kept_table {
  bool kept[256];
  // Filled at compile time, so the encoders pay one lookup per byte instead of a scan of the list.
  constexpr kept_table() : kept() {
    for (int b = 0; b < 256; b++) kept[b] = byte_kept(static_cast<uint8_t>(b));
  }
};
constexpr kept_table kept_bytes;

// The cast matters where char is signed: a byte from 0x80 up would otherwise index before the
// table.
inline bool kept(char c) { return kept_bytes.kept[static_cast<uint8_t>(c)]; }

// Starts at 1 because 0 still prints as one digit.
uint32_t decimal_digits(uint32_t n) {
  uint32_t d = 1;
  while (n >= 10) {
    n /= 10;
    d++;
  }
  return d;
}

// The indicator and length digits of a field; returns their byte count.
uint32_t write_field_head(char* out, bool escaped, uint32_t payload_length) {
  // The digits pass through a scratch array because the NUL of snprintf, written in place, would
  // land on the first payload byte, which front_encode_fixed has already stored.
  char digits[counted_number_size];
  int d = std::snprintf(digits, sizeof digits, "%u", payload_length);
  // A payload of 12 bytes has d = 2, so the head is "212" when raw and "C12" when escaped.
  out[0] = static_cast<char>((escaped ? 'A' : '0') + d);
  std::memcpy(out + 1, digits, static_cast<size_t>(d));
  return static_cast<uint32_t>(d) + 1;
}

uint32_t encoded_length(const char* text, uint32_t length, uint32_t* escapes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < length; i++)
    if (!kept(text[i])) n++;
  *escapes = n;
  // An escape turns one byte into three, so each adds 2: "a b" gives 3 + 2 = 5 for "a%20b".
  return length + 2 * n;
}

// Writes the payload of length bytes with every byte outside the kept set as
// %XX; out has the room for it.
void write_payload(const char* text, uint32_t length, char* out) {
  // Has to test the same table as encoded_length, since the head already states the length
  // computed there.
  for (uint32_t i = 0; i < length; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (kept_bytes.kept[b])
      *out++ = static_cast<char>(b);
    else
      out = percent_put(out, b);
  }
}

}  // namespace

uint32_t counted_number(uint32_t number, char* out) {
  // The digits go in first, one byte along, because their count d is what the indicator needs.
  int d = std::snprintf(out + 1, counted_number_size - 1, "%u", number);
  out[0] = static_cast<char>('0' + d);
  return static_cast<uint32_t>(d) + 1;
}

uint32_t counted_field_raw(const char* text, uint32_t length, char* out) {
  uint32_t head = write_field_head(out, false, length);
  // With length 0 the copy is skipped, so text may then be null.
  if (length != 0) std::memcpy(out + head, text, length);
  out[head + length] = '\0';
  return head + length;
}

// The text must not lie inside *buffer: the head is written, and an old heap buffer freed, before
// the text is read.
uint32_t front_encode(const char* text, uint32_t length, char** buffer, uint32_t* capacity,
                      uint32_t* heap_flag) {
  uint32_t escapes;
  uint32_t encoded = encoded_length(text, length, &escapes);
  uint32_t digits = decimal_digits(encoded);
  // Signed 64-bit arithmetic lets the result go negative instead of wrapping. With capacity 256
  // and 250 encoded bytes, 256 - 3 - 250 - 4 = -1, so a buffer of 256 + 250 + 10 + 3 = 519 bytes
  // is taken.
  if (static_cast<int64_t>(*capacity) - digits - encoded - 4 < 1) {
    uint64_t fresh_capacity = static_cast<uint64_t>(*capacity) + encoded + 10 + digits;
    if (fresh_capacity > 0x7FFFFFFFu) raise_out_of_memory();
    auto* fresh = static_cast<char*>(heap_alloc(fresh_capacity));
    // Nothing is copied from the old buffer, as the field is written anew from its start.
    if (*heap_flag) heap_free(*buffer);
    *buffer = fresh;
    *capacity = static_cast<uint32_t>(fresh_capacity);
    *heap_flag = 1;
  }
  char* out = *buffer;
  uint32_t head = write_field_head(out, escapes != 0, encoded);
  write_payload(text, length, out + head);
  out[head + encoded] = '\0';
  return head + encoded;
}

uint32_t front_encode_fixed(const char* text, uint32_t length, char** out_start, char* buffer,
                            uint32_t capacity, fixed_overflow overflow) {
  constexpr uint32_t head_room = 10;
  if (capacity < head_room + 1) raise_encode_overflow();
  // The payload length is known only after encoding, so the payload goes first and the head is
  // fitted in front of it.
  char* out = buffer + head_room;
  uint32_t room = capacity - head_room - 1;  // one byte for the NUL
  uint32_t used = 0;
  bool escaped = false;
  for (uint32_t i = 0; i < length && text[i] != '\0'; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (kept_bytes.kept[b]) {
      // A cut text stays cut: a later escape cannot fit either.
      if (used == room) {
        if (overflow == fixed_overflow::refuse) raise_encode_overflow();
        // Goes on instead of leaving the loop, so an escape after the cut still raises 1585, even
        // with fixed_overflow::cut.
        continue;
      }
      out[used++] = static_cast<char>(b);
      continue;
    }
    // used never exceeds room, so the unsigned difference cannot wrap.
    if (room - used < 3) raise_encode_overflow();
    percent_put(out + used, b);
    used += 3;
    escaped = true;
  }
  out[used] = '\0';
  char digits[counted_number_size];
  int d = std::snprintf(digits, sizeof digits, "%u", used);
  // The head ends exactly where the payload begins: 12 payload bytes give d = 2 and a field
  // starting at buffer + 7.
  char* field = out - d - 1;
  write_field_head(field, escaped, used);
  *out_start = field;
  return used + static_cast<uint32_t>(d) + 1;
}

// Starts on storage_ with heap_ at 0; front_encode repoints data_ and sets heap_ when the field
// needs more room.
counted_field::counted_field(const char* text, uint32_t length)
    : data_(storage_), capacity_(sizeof storage_), heap_(0), length_(0) {
  length_ = front_encode(text, length, &data_, &capacity_, &heap_);
}

counted_field::~counted_field() {
  if (heap_) heap_free(data_);
}

}  // namespace zolk

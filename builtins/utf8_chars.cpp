// Character walks over UTF-8 texts for the String methods.
#include "builtins/utf8_chars.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/api.h"

namespace zolk {

namespace {

constexpr uint64_t high_bits = 0x8080808080808080ull;
constexpr uint64_t low_bits = 0x0101010101010101ull;

// Bytes that are all ASCII and none the NUL are one character each. For such
// bytes b - 1 stays below 0x80 without a borrow, so neither b nor b - 1 has
// its high bit set.
inline bool ascii_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return ((w | (w - low_bits)) & high_bits) == 0;
}

#if defined(__SSE2__)
// Sixteen such bytes: each is above 0 as a signed byte.
inline int ascii_mask(const char* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_setzero_si128()));
}
#endif

// How many of the first max bytes at p, in whole blocks, are such bytes:
// long ASCII runs are stepped over 64 bytes at a time.
size_t ascii_run(const char* p, size_t max) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= max; i += 64)
    if ((ascii_mask(p + i) & ascii_mask(p + i + 16) & ascii_mask(p + i + 32) &
         ascii_mask(p + i + 48)) != 0xFFFF)
      break;
  for (; i + 16 <= max; i += 16)
    if (ascii_mask(p + i) != 0xFFFF) break;
#endif
  for (; i + 8 <= max; i += 8)
    if (!ascii_word(p + i)) break;
  return i;
}

bool starts_ascii_run(char c) { return static_cast<signed char>(c) > 0; }

}  // namespace

int32_t utf8_lead_bytes(unsigned char lead) { return lead == 0 ? 0 : utf8_char_length(lead); }

int32_t utf8_char_bytes(const char* p) {
  int32_t n = utf8_lead_bytes(static_cast<unsigned char>(*p));
  for (int32_t k = 1; k < n; k++)
    if (p[k] == '\0') return 0;
  return n;
}

int32_t utf8_count_chars(const char* text, int32_t n) {
  int32_t count = 0;
  int32_t i = 0;
  while (i < n) {
    if (starts_ascii_run(text[i])) {
      auto run = static_cast<int32_t>(ascii_run(text + i, static_cast<size_t>(n - i)));
      i += run;
      count += run;
      if (i >= n) break;
    }
    int32_t step = utf8_char_bytes(text + i);
    if (step == 0) break;
    i += step;
    count++;
  }
  return count;
}

const char* utf8_skip_chars(const char* text, int32_t n) {
  for (int32_t k = 0; k < n; k++) {
    int32_t step = utf8_char_bytes(text);
    if (step == 0) break;
    text += step;
  }
  return text;
}

const char* utf8_skip_chars_within(const char* text, uint32_t length, int64_t n,
                                   int64_t* skipped) {
  const char* p = text;
  const char* end = text + length;  // no step passes the NUL there
  int64_t k = 0;
  while (k < n) {
    if (starts_ascii_run(*p)) {
      size_t room = static_cast<size_t>(end - p);
      if (static_cast<uint64_t>(n - k) < room) room = static_cast<size_t>(n - k);
      size_t run = ascii_run(p, room);
      p += run;
      k += static_cast<int64_t>(run);
      if (k >= n) break;
    }
    int32_t step = utf8_char_bytes(p);
    if (step == 0) break;
    p += step;
    k++;
  }
  if (skipped != nullptr) *skipped = k;
  return p;
}

value_handle string_new_substring(const char* text, uint32_t length, int64_t offset,
                                  int64_t count) {
  const char* start = utf8_skip_chars_within(text, length, offset, nullptr);
  uint32_t rest = length - static_cast<uint32_t>(start - text);
  const char* end = utf8_skip_chars_within(start, rest, count, nullptr);
  return string_create(start, static_cast<uint32_t>(end - start));
}

}  // namespace zolk

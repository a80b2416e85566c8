// Base64 decoding, four text bytes to three.
#include "debugger/base64.h"

#include <array>

#include "engine/errors.h"

namespace zolk {

namespace {

// Turns Base64 text into bytes by looking up six bits for each character and collecting them in an
// accumulator.
constexpr int8_t not_base64 = -1;

constexpr std::array<int8_t, 256> base64_values = [] {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = not_base64;
  for (int i = 0; i < 26; i++) {
    t['A' + i] = static_cast<int8_t>(i);
    t['a' + i] = static_cast<int8_t>(26 + i);
  }
  for (int i = 0; i < 10; i++) t['0' + i] = static_cast<int8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  return t;
}();

}  // namespace

uint32_t base64_decode(const char* text, uint32_t length, char* out) {
  uint32_t bits = 0;
  uint32_t held = 0;  // bits waiting in the accumulator
  uint32_t written = 0;
  for (uint32_t i = 0; i < length && text[i] != '='; i++) {
    int8_t v = base64_values[static_cast<unsigned char>(text[i])];
    if (v == not_base64) raise_eval_error(1425, "Bad module image(%s)", "base64");
    bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    held += 6;
    // "TW" gives 19 and 22, so bits is 1238 with 12 held; shifting by the 4 left over yields 77,
    // 'M'. Fewer than eight bits left at the end are dropped.
    if (held >= 8) {
      held -= 8;
      out[written++] = static_cast<char>((bits >> held) & 0xFF);
    }
  }
  out[written] = '\0';
  return written;
}

}  // namespace zolk

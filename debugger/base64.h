// Base64 (A-Z a-z 0-9 + /) decoding of the compiled module images a
// debugging client sends.
#pragma once

#include <cstdint>

namespace zolk {

// Room base64_decode needs for a text of length bytes: 3 bytes for every 4
// (and a partial group) and the NUL.
constexpr uint32_t base64_decoded_room(uint32_t length) { return length / 4 * 3 + 3 + 1; }

// Decodes text up to its first '=' (or its length) into out and writes a
// NUL after the bytes; returns their count. A byte outside the alphabet
// before the first '=' raises EVAL 1425 "Bad module image(base64)".
uint32_t base64_decode(const char* text, uint32_t length, char* out);

}  // namespace zolk

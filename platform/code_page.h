// Texts of the ANSI code page (CP932, Shift_JIS with its extensions) read
// into UTF-16.
#pragma once

#include <cstdint>

namespace zolk {

// Converts the bytes into at most `capacity` units; a byte sequence that is
// no character becomes U+FFFD. Returns the units written.
int32_t ansi_to_wide(const char* bytes, uint32_t length, char16_t* out, uint32_t capacity);

}  // namespace zolk

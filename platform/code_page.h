// The Windows ANSI code page of the system's data: Japanese (CP932).
#pragma once

#include <cstdint>

namespace zolk {

// Converts count bytes of CP932 text to UTF-16 at out (capacity units, the
// closing zero unit included); returns the units written before the zero.
// A byte that CP932 does not map becomes U+FFFD; a text that does not fit
// is cut at a character boundary.
int32_t ansi_to_wide(const char* bytes, int32_t count, char16_t* out, int32_t capacity);

}  // namespace zolk

// Random bytes from the operating system, for the request token, and the
// 15-bit pseudo-random generator of Math.random.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolk {

// Fills out with n bytes from the kernel's generator; false when it fails.
bool random_bytes(void* out, size_t n);

// The C runtime's classic 15-bit generator (x = x * 214013 + 2531011, draw
// bits 16-30), for Math.random: seeded with srand15, 1 until then.
void srand15(uint32_t seed);
int32_t rand15();  // 0 to 32767

}  // namespace zolk

// Random bytes from the operating system through getrandom, and the 15-bit
// generator of Math.random.
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace zolk {

bool random_bytes(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

namespace {
uint32_t rand15_state = 1;
}  // namespace

void srand15(uint32_t seed) { rand15_state = seed; }

int32_t rand15() {
  rand15_state = rand15_state * 214013u + 2531011u;
  return static_cast<int32_t>(rand15_state >> 16 & 0x7FFF);
}

}  // namespace zolk

// Random bytes from the operating system, for the request token.
#pragma once

#include <cstddef>

namespace zolk {

// Fills out with n bytes from the kernel's generator; false when it fails.
bool random_bytes(void* out, size_t n);

}  // namespace zolk

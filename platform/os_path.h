// Paths as the system takes them: scripts and settings may write '\', the
// system reads '/'.
#pragma once

#include <cstdint>

namespace zolk {

// The path with every '\' written as '/', cut to capacity - 1 bytes.
void os_path(const char* path, char* out, uint32_t capacity);

}  // namespace zolk

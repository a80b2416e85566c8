// Paths as the system takes them.
#include "platform/os_path.h"

namespace zolk {

void os_path(const char* path, char* out, uint32_t capacity) {
  uint32_t i = 0;
  for (; i + 1 < capacity && path[i]; i++) out[i] = path[i] == '\\' ? '/' : path[i];
  out[i] = '\0';
}

}  // namespace zolk

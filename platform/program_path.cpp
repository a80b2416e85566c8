// The directory of the running program: /proc/self/exe, else argv[0].
#include "platform/program_path.h"

#include <climits>
#include <cstring>

#include <unistd.h>

namespace zolk {

// Finds the program's directory by cutting a path just after its last separator, so a file name
// can be appended directly.
size_t directory_part_length(const char* path) {
  size_t end = 0;
  for (size_t i = 0; path[i]; i++)
    if (path[i] == '/' || path[i] == '\\') end = i + 1;
  return end;
}

bool program_directory(const char* argv0, char* out, size_t capacity) {
  char exe[PATH_MAX];
  // readlink adds no terminator, so one byte stays free for it.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  const char* path = argv0 != nullptr ? argv0 : "";
  if (n > 0) {
    exe[n] = '\0';
    path = exe;
  }
  size_t length = directory_part_length(path);
  if (length == 0 || length >= capacity) {
    // These 3 bytes are written whatever capacity says.
    std::memcpy(out, "./", 3);
    return length == 0;
  }
  std::memcpy(out, path, length);
  out[length] = '\0';
  return true;
}

}  // namespace zolk

// Whether a file lies inside a directory: realpath on both sides.
#include "platform/path_inside.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace zolk {

namespace {

constexpr int link_limit = 40;

// The real path of a file that may not exist yet: its own when it exists,
// else its directory's with the last part appended; a last part that is a
// link to a missing file is followed (creating the file would create the
// link's target).
bool real_file_path(const char* path, char* out) {
  char current[PATH_MAX];
  if (std::snprintf(current, sizeof current, "%s", path) >= PATH_MAX) return false;
  for (int links = 0; links < link_limit; links++) {
    if (realpath(current, out) != nullptr) return true;
    const char* slash = std::strrchr(current, '/');
    char directory[PATH_MAX] = ".";
    const char* name = current;
    if (slash != nullptr) {
      size_t n = slash == current ? 1 : static_cast<size_t>(slash - current);
      std::memcpy(directory, current, n);
      directory[n] = '\0';
      name = slash + 1;
    }
    char real_directory[PATH_MAX];
    if (realpath(directory, real_directory) == nullptr) return false;
    char joined[PATH_MAX];
    if (std::snprintf(joined, sizeof joined, "%s/%s", real_directory, name) >= PATH_MAX) return false;
    char target[PATH_MAX];
    ssize_t t = ::readlink(joined, target, sizeof target - 1);
    if (t < 0) {
      std::memcpy(out, joined, sizeof joined);
      return true;
    }
    target[t] = '\0';
    int n = target[0] == '/' ? std::snprintf(current, sizeof current, "%s", target)
                             : std::snprintf(current, sizeof current, "%s/%s", real_directory, target);
    if (n >= PATH_MAX) return false;
  }
  return false;
}

}  // namespace

bool file_inside_directory(const char* path, const char* directory) {
  char real_directory[PATH_MAX];
  char real_path[PATH_MAX];
  if (realpath(directory, real_directory) == nullptr || !real_file_path(path, real_path)) return false;
  size_t n = std::strlen(real_directory);
  if (n == 1) return true;  // the root holds every file
  return std::strncmp(real_path, real_directory, n) == 0 && real_path[n] == '/';
}

}  // namespace zolk

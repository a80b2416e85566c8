// The directory of the running program.
#pragma once

#include <cstddef>

namespace zolk {

// The directory of the program file, ending with a separator: the path of the
// running executable when the system tells it, else argv0 up to its last '/'
// or '\', else "./". False (out holding "./") when the directory does not fit
// into capacity bytes.
bool program_directory(const char* argv0, char* out, size_t capacity);

// The length of path up to and including its last '/' or '\' (0 for none).
size_t directory_part_length(const char* path);

}  // namespace zolk

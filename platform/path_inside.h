// Whether a file lies inside a directory, links resolved.
#pragma once

namespace zolk {

// True when the file at path (existing or not) lies in directory or below
// it, both taken with every symbolic link resolved: an existing file by its
// own real path, a missing one by its directory's real path and its name.
// False when either cannot be resolved. Paths are in the system's form ('/').
bool file_inside_directory(const char* path, const char* directory);

}  // namespace zolk

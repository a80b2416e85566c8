// Exclusive opening of a file for appending, shared between processes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolk {

// Opens (creating when missing) the file for appending and takes an exclusive
// lock on it. When the open or the lock fails the attempt is repeated after
// pause_ms milliseconds, at most `tries` attempts in all. Returns the file
// descriptor, or -1 after the last failed attempt.
int file_open_locked(const char* path, uint32_t tries, uint32_t pause_ms);
// Writes every byte (retrying short writes); false when the write fails.
bool file_write_all(int fd, const char* data, size_t length);
// Releases the lock and closes the descriptor.
void file_close_locked(int fd);

}  // namespace zolk

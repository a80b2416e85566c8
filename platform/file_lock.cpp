// Exclusive opening of a file for appending: open + flock, retried with pauses.
#include "platform/file_lock.h"

#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zolk {

namespace {

// Appends under an exclusive flock that is tried without blocking, so the try count and pause
// bound the wait. The lock belongs to the open descriptor: the one returned goes through
// file_write_all and must end in file_close_locked.
int try_open_locked(const char* path) {
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

int file_open_locked(const char* path, uint32_t tries, uint32_t pause) {
  for (uint32_t attempt = 1; attempt <= tries; attempt++) {
    int fd = try_open_locked(path);
    if (fd >= 0) return fd;
    // No pause follows the last attempt: 3 tries sleep twice.
    if (attempt < tries) clock_pause_ms(pause);
  }
  return -1;
}

bool file_write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write resumes behind the bytes taken.
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void file_close_locked(int fd) {
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace zolk

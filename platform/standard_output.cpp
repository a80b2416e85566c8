// The reply's buffer, and its end: standard output flushed, its descriptor
// replaced by /dev/null.
#include "platform/standard_output.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace zolk {

namespace {
// The size the C library takes for a pipe.
char reply_buffer[4096];
}  // namespace

void standard_output_block_buffered() { std::setvbuf(stdout, reply_buffer, _IOFBF, sizeof reply_buffer); }

void standard_output_close() {
  std::fflush(stdout);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  } else {
    ::close(STDOUT_FILENO);
  }
}

}  // namespace zolk

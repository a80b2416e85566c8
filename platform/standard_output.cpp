// Ending the reply: standard output flushed, its descriptor replaced by
// /dev/null.
#include "platform/standard_output.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace zolk {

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

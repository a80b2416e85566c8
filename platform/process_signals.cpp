// Signals that would end a CGI run before its journal is written: SIGPIPE
// ignored, SIGTERM, SIGINT and SIGHUP blocked for the end of the run.
#include "platform/process_signals.h"

#include <csignal>

namespace zolk {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void hold_termination_signals() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGHUP);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

}  // namespace zolk

// Signals that would end a CGI run before its journal is written.
#pragma once

namespace zolk {

// A client that went away makes writes to standard output fail instead of
// ending the process, so the run still reaches its journal.
void ignore_broken_pipe();

// From here on the process ends by itself: termination requests are held
// back (a web server may send SIGTERM as soon as the reply is complete) so
// that the journal is written and the databases are rolled back.
void hold_termination_signals();

}  // namespace zolk

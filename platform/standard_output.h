// Ending the reply on standard output while the process goes on.
#pragma once

namespace zolk {

// Flushes standard output and closes the descriptor the client reads, so the
// reply is complete; later output goes nowhere instead of to a closed stream.
void standard_output_close();

}  // namespace zolk

// The reply on standard output: its buffer, and its end while the process
// goes on.
#pragma once

namespace zolk {

// Standard output through a buffer of its own, written out when full, as the
// C library buffers a pipe or a file: spares the library's look at the
// descriptor (a status call and a terminal check) at the first byte.
void standard_output_block_buffered();

// Flushes standard output and closes the descriptor the client reads, so the
// reply is complete; later output goes nowhere instead of to a closed stream.
void standard_output_close();

}  // namespace zolk

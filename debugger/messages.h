// The messages the process sends on its own: debug texts and error lines
// ('D'), console lines ('L', 'E'), traced calls and returns ('A', 'R') and
// the end of debugging (B1X). A failed send loses the message.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"
#include "engine/variables.h"

namespace zolk {

// Installs the engine's debugger hooks (a client has connected) and empties
// every module's records.
void dbg_messages_attach();

// 'A' with the trace text and the parameters' names and values; 'R' with
// the returned value. Strings are written between double quotes.
void dbg_send_call(const char* trace, const var_slot* parameters, uint32_t count);
void dbg_send_return(const char* trace, value_handle value);

// The end of a request: B1X with its ack, then the socket closed.
void dbg_end_request();

}  // namespace zolk

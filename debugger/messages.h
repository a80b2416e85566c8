// The messages the process sends on its own: debug texts and error lines
// ('D'), console lines ('L', 'E'), traced calls and returns ('A', 'R') and
// the end of debugging (B1X). A failed send loses the message.
#pragma once

#include <cstdint>

#include "engine/text.h"
#include "engine/value_cells.h"
#include "engine/variables.h"

namespace zolk {

constexpr uint32_t dbg_message_inline_size = 4096;

// A message being built: the header room, then the payload, in a
// text_buffer that moves to the heap when it needs more room; post sends it
// (a failed send loses it).
struct dbg_message_text {
  char inline_buffer[dbg_message_inline_size];
  text_buffer out;
  dbg_message_text();
  ~dbg_message_text();
  dbg_message_text(const dbg_message_text&) = delete;
  dbg_message_text& operator=(const dbg_message_text&) = delete;
  void append(const char* piece, uint32_t size);
  void append(const char* piece);
  // A value's text, strings between double quotes.
  void append_value(value_handle v);
  void post();
};

// Installs the engine's debugger hooks and the stop decision (a client has
// connected) and empties every module's records.
void dbg_messages_attach();

// 'A' with the trace text and the parameters' names and values; 'R' with
// the returned value. Strings are written between double quotes.
void dbg_send_call(const char* trace, const var_slot* parameters, uint32_t count);
void dbg_send_return(const char* trace, value_handle value);

// The end of a request: B1X with its ack, then the socket closed.
void dbg_end_request();

}  // namespace zolk

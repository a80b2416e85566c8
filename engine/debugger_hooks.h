// Debugging build: where the engine reports to an attached remote debugger.
// The debugger installs the hooks when a client connects; each is null
// while none is installed.
#pragma once

#if ZOLK_DEBUGGER

#include <cstdint>

#include "engine/value_cells.h"
#include "engine/variables.h"

namespace zolk {

struct debugger_hooks {
  // A console line: its payload (type letter 'L' or 'E', then the text) at
  // buffer + room, with room free bytes before it for the message header.
  void (*console_line)(char* buffer, uint32_t room, uint32_t length);
  // The trace text of a function's calls, or null when it is not traced.
  const char* (*trace_point)(const function_cell* fn);
  // A traced call once its parameters are bound, and the value it returned.
  void (*traced_call)(const char* trace, const var_slot* parameters, uint32_t count);
  void (*traced_return)(const char* trace, value_handle value);
};
extern debugger_hooks g_debugger_hooks;

}  // namespace zolk

#endif

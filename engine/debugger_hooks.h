// Debugging build: where the engine reports to an attached remote debugger.
// The debugger installs the hooks when a client connects; each is null
// while none is installed.
#pragma once

#if ZOLK_DEBUGGER

#include <cstdint>

#include "engine/calls.h"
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
  // A script call begins, from the caller's scope (its variable window as
  // it stands), under the name it was called by; the word it returns is
  // handed back to call_left when the call ends, also by an error.
  uint32_t (*call_entered)(value_handle function, name_atom name);
  void (*call_left)(value_handle function, uint32_t entered);
};
extern debugger_hooks g_debugger_hooks;

// Reports a script call to the debugger while it runs.
class debugger_call_scope {
 public:
  explicit debugger_call_scope(value_handle function) : function_(function), entered_(0) {
    name_atom name = g_called_name;
    g_called_name = h_no_value;
    if (g_debugger_hooks.call_entered != nullptr) entered_ = g_debugger_hooks.call_entered(function, name);
  }
  ~debugger_call_scope() {
    if (g_debugger_hooks.call_left != nullptr) g_debugger_hooks.call_left(function_, entered_);
  }
  debugger_call_scope(const debugger_call_scope&) = delete;
  debugger_call_scope& operator=(const debugger_call_scope&) = delete;

 private:
  value_handle function_;
  uint32_t entered_;
};

}  // namespace zolk

#endif

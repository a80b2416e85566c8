// Debugging build: the request host's calls into the remote debugger, set
// by the program's entry point; null where the debugger is not linked in.
#pragma once

#if ZOLK_DEBUGGER

#include <cstdint>

namespace zolk {

struct debugger_link {
  // A client is connected.
  bool (*connected)();
  // The client's copy of a module: 's' with its source text (writable,
  // NUL-terminated), 'o' with the bytes of a compiled image, or 0 when the
  // client does not supply it. Valid until the next call.
  char (*fetch_module)(const char* name, uint32_t module_index, char** bytes, uint32_t* length);
  // The end of a request: the end message, then the socket closed.
  void (*end_request)();
  // The socket closed without a message (a fatal exit).
  void (*close)();
};
extern debugger_link g_debugger_link;

// The client's address may debug: it is known, DEBUG_PORT is set, and it is
// in the CLIENT list (no CLIENT line admits nobody).
bool debugger_admitted();

}  // namespace zolk

#endif

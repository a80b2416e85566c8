// Debugging build: the host's link to the remote debugger and the rule of
// who may debug.
#include "host/debugger_link.h"

#if ZOLK_DEBUGGER

#include "host/startup_config.h"

namespace zolk {

debugger_link g_debugger_link = {nullptr, nullptr, nullptr, nullptr};

// Deny by default: a requester names the address the program connects to,
// and the program then runs what that peer sends.
bool debugger_admitted() {
  if (g_settings.client_address == 0 || g_settings.debug_port[0] == '\0' || !g_settings.client_flag) return false;
  for (uint32_t i = 0; i < g_settings.client_count; i++)
    if (g_settings.client_list[i] == g_settings.client_address) return true;
  return false;
}

}  // namespace zolk

#endif

// Entry point of the CGI program and of its command-line mode.
#include <cstdio>

#include "engine/errors.h"
#include "host/cgi_request.h"
#include "host/command_line.h"
#include "host/request_run.h"
#include "host/startup.h"
#include "host/startup_config.h"
#include "platform/process_signals.h"

#if ZOLK_DEBUGGER
#include "debugger/connection.h"
#include "debugger/messages.h"
#include "debugger/module_fetch.h"
#include "host/debugger_link.h"
#include "host/request_decoding.h"

namespace {

using namespace zolk;

char fetch_module(const char* name, uint32_t module_index, char** bytes, uint32_t* length) {
  dbg_module_payload payload = dbg_request_module(name, module_index, content_length_limit);
  *bytes = payload.bytes;
  *length = payload.length;
  switch (payload.kind) {
    case dbg_module_kind::source:
      return 's';
    case dbg_module_kind::image:
      return 'o';
    default:
      return 0;
  }
}

// Opens the connection to the debugging client when its address may debug;
// a client that goes away then never ends the run.
void connect_debugger() {
  g_debugger_link = {dbg_connected, fetch_module, dbg_end_request, dbg_close};
  if (!debugger_admitted()) return;
  ignore_broken_pipe();
  dbg_connect(g_settings.client_address, g_settings.debug_port);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace zolk;
  startup_settings(argc, argv);
  std::FILE* config = config_open();
  startup_engine_reset();
  frame0_rearm();
  // No token record until the configuration has been read whole: a start-up
  // failure ends without one.
  token_settings token = {"", 0, 0};
  try {
    config_read(config);
#if ZOLK_DEBUGGER
    connect_debugger();
#endif
    startup_finish();
    token = configured_token();
    if (!g_settings.command_line_mode) cgi_request_run(token);
    run_main_script(g_settings.top_text);
  } catch (const script_jump& jump) {
    frame0_report(jump.value);
    exit_sequence(token);
  }
  return 0;
}

// Entry point of the CGI program and of its command-line mode.
#include <cstdio>

#include "engine/errors.h"
#include "host/cgi_request.h"
#include "host/command_line.h"
#include "host/request_run.h"
#include "host/startup.h"
#include "host/startup_config.h"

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

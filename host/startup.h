// The start-up sequence shared by CGI and command-line runs.
#pragma once

namespace zolk {

// Program directory, client address, the command-line scan and, in CGI mode,
// the start time. With GATEWAY_INTERFACE or REQUEST_METHOD set the program
// runs under a web server: its arguments are ignored (CGI mode).
void startup_settings(int argc, char** argv);
// The engine's fresh state: value store, name table, variables, parser and
// frames.
void startup_engine_reset();
// After the configuration file: module names for the error messages and the
// step_table.
void startup_finish();

}  // namespace zolk

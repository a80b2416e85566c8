// The start-up sequence shared by CGI and command-line runs.
#pragma once

namespace zolk {

// Program directory, client address, the command-line scan and, in CGI mode,
// the start time.
void startup_settings(int argc, char** argv);
// The engine's fresh state: value store, name table, variables, parser and
// frames.
void startup_engine_reset();
// After the configuration file: module names for the error messages, the
// client item and the step_table.
void startup_finish();

}  // namespace zolk

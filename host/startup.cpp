// The start-up sequence: program directory, client address, option scan,
// start time, engine reset and the debugger step points.
#include "host/startup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "database/db_settings.h"
#include "engine/errors.h"
#include "engine/side_form.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/parser.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/command_line.h"
#include "host/journal_file.h"
#include "host/module_list.h"
#include "host/startup_config.h"
#include "platform/process_signals.h"
#include "platform/program_path.h"
#include "platform/standard_output.h"

namespace zolk {

void startup_settings(int argc, char** argv) {
  settings_reset();
  program_directory(argc > 0 ? argv[0] : nullptr, g_settings.program_dir, sizeof g_settings.program_dir);
  set_client_address(client_address_of(std::getenv("HTTP_X_FORWARDED_FOR"), std::getenv("REMOTE_ADDR")));
  // Under a web server the arguments are not the operator's: some servers pass
  // the query string as arguments.
  bool cgi = std::getenv("GATEWAY_INTERFACE") != nullptr || std::getenv("REQUEST_METHOD") != nullptr;
  command_line_scan(cgi && argc > 1 ? 1 : argc, argv);
  if (!g_settings.command_line_mode) {
    // The reply goes to a pipe or a file, never to a terminal.
    standard_output_block_buffered();
    local_time_text(g_journal_file.start_time, sizeof g_journal_file.start_time);
  }
}

void startup_engine_reset() {
  store_reset();
  names_reset();
  variables_reset();
  parser_reset();
  frames_reset();
  set_module_name_lookup(nullptr);
#if ZOLK_TREE_SWITCH
  const char* tree_only = std::getenv("ZOLK_TREE_ONLY");
  side_form_enabled = tree_only == nullptr || std::strcmp(tree_only, "1") != 0;
#endif
}

void startup_finish() {
  set_module_name_lookup(module_list_name);
  // A server or client that went away fails the write instead of ending
  // the run, in CGI and command-line mode alike.
  ignore_broken_pipe();
  g_db_settings = {g_settings.commands, g_settings.command_lengths, g_settings.command_count};
  g_store.step_table = opcode_step_table.data();
}

}  // namespace zolk

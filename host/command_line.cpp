// Command-line mode: the option scan, the console error lines and the run of
// a TOP statement against module files named on the command line.
#include "host/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/parser.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "database/connections.h"
#include "host/debugger_link.h"
#include "host/journal_file.h"
#include "host/modules.h"
#include "host/request_run.h"
#include "host/startup_config.h"

namespace zolk {

namespace {

// Turns the process arguments into settings and, for "-e", runs a script from the console.
// command_line_scan looks for options first, then hands the remaining arguments to the module list
// or to the request argument slots, depending on whether an "-e" was found. run_main_script relies
// on that scan having filled the module list; it loads and initialises the modules, runs the TOP
// statement and passes a thrown value to console_report.
[[noreturn]] void usage_exit(const char* program) {
  std::printf("usage:%s -e function_name js_file_path1 js_file_path2 ... \n", program);
  std::exit(0);
}

void list_module_arguments(int argc, char** argv) {
  bool any = false;
  for (int i = 1; i < argc; i++) {
    // command_line_scan has already refused other options, so a dash here means "-e", and the
    // extra step jumps over its text. With "-e main a.js b.js" the list gets a.js and b.js.
    if (argv[i][0] == '-') {
      if (argv[i][1] == 'e') i++;
      continue;
    }
    any = true;
    if (!module_list_add_borrowed(argv[i])) fatal_exit(module_list_full_message);
  }
  if (!any) std::printf("ロードするJavaScriptのモジュールが指定されていません");
}

void keep_request_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    // Two slots are filled but every argument is counted: three arguments leave a count of 3 with
    // the first two kept.
    if (g_settings.request_arg_count < 2) g_settings.request_args[g_settings.request_arg_count] = argv[i];
    g_settings.request_arg_count++;
  }
}

// What the TOP call threw, as the console shows it.
void console_report(value_handle thrown) {
  uint32_t code_length = 0;
  uint32_t message_length = 0;
  switch (kind_of(thrown)) {
    case value_kind::error: {
      const char* code = error_code_of(thrown, &code_length);
      const char* message = error_message_of(thrown, &message_length);
      std::printf("ERROR  %.*s：%.*s", static_cast<int>(code_length), code, static_cast<int>(message_length),
                  message);
      journal_printf("\n%s\n", message);
      break;
    }
    case value_kind::string: {
      const char* text = string_text(thrown, nullptr);
      std::printf("ERROR： %s", text);
      journal_printf("\nERROR： %s\n", text);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void command_line_scan(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') continue;
    if (argv[i][1] != 'e' || i + 1 >= argc) usage_exit(program);
    const char* top = argv[++i];
    if (std::strlen(top) > top_text_limit) {
      std::printf("TOP関数が長すぎます(255Byte以下)");
      std::exit(0);
    }
    // The copy includes the NUL, and a later "-e" overwrites an earlier text.
    std::memcpy(g_settings.top_text, top, std::strlen(top) + 1);
    g_settings.command_line_mode = 1;
    g_errors.command_line_mode = 1;
  }
  if (g_settings.command_line_mode)
    list_module_arguments(argc, argv);
  else
    keep_request_arguments(argc, argv);
}

void run_main_script(const char* top_text) {
  static char storage[file_buffer_initial];
  file_buffer buffer;
  file_buffer_init(&buffer, storage, sizeof storage);
  uint32_t items[module_statements_initial];
  statement_list list;
  statement_list_init(&list, items, module_statements_initial);
  module_loading_pass(&buffer, &list);
  store_set_phase(store_phase::run);
  bind_startup_globals();
  init_modules(&list);
  value_handle top = prepare_top_statement(top_text);
  frame0_rearm();
  // Only the TOP call is caught here: what it throws is reported, and the flush, journal and
  // rollback below still run.
  try {
    g_errors.top_running = 1;
    eval_at_top(top);
  } catch (const script_jump& jump) {
    console_report(jump.value);
  }
  std::fflush(stdout);
  if (g_journal_file.path[0]) journal_write();
  close_all_rollback();
#if ZOLK_DEBUGGER
  if (g_debugger_link.end_request != nullptr) g_debugger_link.end_request();
#endif
}

}  // namespace zolk

// The CGI road of one request: the decoder's hooks into the module_list,
// the loading pass and the journal name, then the request run.
#include "host/cgi_request.h"

#include <ctime>

#include "engine/errors.h"
#include "engine/parser.h"
#include "engine/value_store.h"
#include "host/journal_file.h"
#include "host/module_list.h"
#include "host/modules.h"
#include "host/request_decoding.h"
#include "host/request_run.h"
#include "host/startup_config.h"

namespace zolk {

namespace {

// The modules of the request: one file buffer and one statement_list for the
// loading pass, kept until the modules are initialised.
char module_text[file_buffer_initial];
file_buffer module_buffer;
uint32_t statement_items[module_statements_initial];
statement_list module_statements;

void add_request_module(char* name, uint32_t length) {
  uint8_t type = module_record_type(name, length);
  if (!module_list_add(name, length, type)) raise_eval_error(1735, "%s", module_list_full_message);
}

void loading_pass() { module_loading_pass(&module_buffer, &module_statements); }

void read_request(const request_context& context) {
  if (g_settings.request_arg_count == 0)
    request_read_cgi();
  else
    request_take_text(g_settings.request_args[0]);
  request_decode(context);
  request_finish(context, g_settings.request_arg_count, g_settings.request_args[1], std::time(nullptr));
}

void check_request() {
  if (g_request.top_text == nullptr || g_request.top_length == 0)
    token_refuse(1800, "実行するJavaScriptのTOP関数が指定されていません");
  if (module_list.last < 0) token_refuse(1805, "ロードするJavaScriptのモジュールが指定されていません");
}

}  // namespace

token_settings configured_token() {
  return {g_settings.token_key, g_settings.time_interval, g_settings.client_address};
}

void cgi_request_run(const token_settings& token) {
  file_buffer_init(&module_buffer, module_text, sizeof module_text);
  statement_list_init(&module_statements, statement_items, module_statements_initial);
  request_context context = {g_settings.module_dir, token, add_request_module, loading_pass, journal_set_name};
  g_errors.module_index = 0;
  read_request(context);
  check_request();
  request_load_modules(context);
  store_set_phase(store_phase::run);
  bind_startup_globals();
  init_modules(&module_statements);
  value_handle top = prepare_top_statement(g_request.top_text);
  frame0_rearm();
  g_errors.top_running = 1;
  eval_at_top(top);
  print_summary_record();
  exit_sequence(token);
}

}  // namespace zolk

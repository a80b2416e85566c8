// The CGI road of one request: what the decoder reads goes to the
// module_list, the loading pass, the token and the journal name; then the
// request run.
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

bool modules_loaded = false;

void add_request_module(char* name, uint32_t length) {
  uint8_t type = module_record_type(name, length);
  if (!module_list_add(name, length, type)) raise_eval_error(1735, "%s", module_list_full_message);
}

// The loading pass, once per request: at the first global-variable record,
// or after the last record when there was none.
void load_modules_once() {
  if (modules_loaded) return;
  modules_loaded = true;
  module_loading_pass(&module_buffer, &module_statements);
}

void take_log_name(const char* name, uint32_t length) {
  if (!journal_set_name(name, length, g_settings.module_dir)) request_log_name_refused(name);
}

void take_item(const request_item& item, const token_settings& token) {
  switch (item.kind) {
    case request_item_kind::module_name:
      return add_request_module(item.text, item.length);
    case request_item_kind::global_record:
      return load_modules_once();
    case request_item_kind::token:
      return token_store(token, item.text, item.length, item.check, item.check_length);
    case request_item_kind::log_name:
      return take_log_name(item.text, item.length);
    case request_item_kind::end:
      return;
  }
}

void read_request(const token_settings& token) {
  if (g_settings.request_arg_count == 0)
    request_read_cgi();
  else
    request_take_text(g_settings.request_args[0]);
  request_decoder decoder(g_settings.module_dir);
  for (request_item item = decoder.next(); item.kind != request_item_kind::end; item = decoder.next())
    take_item(item, token);
  request_finish(token, g_settings.request_arg_count, g_settings.request_args[1], std::time(nullptr));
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
  g_errors.module_index = 0;
  read_request(token);
  check_request();
  load_modules_once();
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

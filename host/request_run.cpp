// The TOP statement, the global bindings, module initialisation, catch
// frame 0's handlers and the exit sequence.
#include "host/request_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "database/connections.h"
#include "engine/error_block.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/reducer.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "engine/tokenizer.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/debugger_link.h"
#include "host/journal_file.h"
#include "host/module_list.h"
#include "host/reply_encoding.h"
#include "host/request_decoding.h"
#include "host/startup_config.h"
#include "platform/process_signals.h"
#include "platform/standard_output.h"
#include "wire/reply_stream.h"

namespace zolk {

namespace {

constexpr uint8_t opcode_call = 160;
constexpr uint8_t code_list_separator = 146;
constexpr uint8_t code_first_binary = 103;  // only postfix ++ and -- may end it

[[noreturn]] void raise_top_format(const char* text) {
  raise_parse_error(1730, "TOP関数のフォーマット不正 '%s'", text_snippet(text, 120));
}

// The kind test must come first: only an op_node cell may be read through cell_as<op_node>.
bool is_call_node(value_handle v) {
  return kind_of(v) == value_kind::op_node && cell_as<op_node>(v)->opcode == opcode_call;
}

}  // namespace

// Tokens are gathered up to a ';', the end of the text or the parser's own statement end, then
// reduced; what is left must be a single call node. Text after the ';' is not read here.
void top_parse(char* text, value_handle* out) {
  *out = h_undefined;
  parse_text_scope scope(text);
  char* p = skip_blanks(text);
  token_arrays tokens;
  token_arrays_init(&tokens);
  // A nonzero value left by an earlier parse would keep the loop from reading its first token and
  // raise 1720.
  g_parser.statement_end = 0;
  while (*p && *p != ';' && !g_parser.statement_end) {
    p = skip_blanks(parse_next_token(p, &tokens));
    if (tokens.count >= top_token_limit) break;
  }
  // A count of 32 already raises, so 31 is the largest that goes on to the reduction.
  if (tokens.count >= top_token_limit || g_parser.statement_end)
    raise_parse_error(1720, "TOP関数のステートメントの演算子不正 '%s'", text_snippet(text, 120));
  // Leaves *out as `undefined` for the caller to judge, and keeps the index count - 1 below from
  // going under zero.
  if (tokens.count == 0) return;
  if (tokens.codes[tokens.count - 1] >= code_first_binary) raise_top_format(text);
  if (reduce_marked_levels(&tokens) != 0) raise_top_format(text);
  value_handle statement = h_no_value;
  uint32_t operands = 0;
  // Separators are passed over while operands are counted, so two calls with a separator between
  // them get through the loop and fail below with 1725, whereas a leftover operator raises 1730
  // here.
  for (uint32_t i = 0; i < tokens.count; i++) {
    if (token_is_operand(&tokens, i)) {
      statement = tokens.values[i];
      operands++;
    } else if (tokens.codes[i] >= code_operator_min && tokens.codes[i] != code_list_separator) {
      raise_top_format(text);
    }
  }
  // With no operand, statement is still h_no_value; the count is tested first, so is_call_node
  // never sees it.
  if (operands != 1 || !is_call_node(statement)) raise_eval_error(1725, "TOP関数のステートメント不正");
  *out = value_retain(statement);
}

void eval_at_top(value_handle statement) {
  value_discard(eval_value(statement));
  if (pending_jump.active) {
    // The value is copied out before the record is cleared, and the record is cleared before the
    // throw, so the next statement evaluated does not find this jump still pending.
    uint32_t value = pending_jump.value;
    pending_jump = {false, 0, 0};
    throw script_jump{0, value};
  }
}

void bind_startup_globals() {
  for (uint32_t i = 0; i < g_settings.var_count; i++) {
    char* item = var_item(i);
    name_atom key = 0;
    value_handle parsed = h_undefined;
    {
      parse_text_scope scope(item);
      parse_key_value(item, &key, &parsed);
    }
    value_handle value = eval_value(parsed);
    // When evaluation gives another handle, that one is retained before parsed is released, since
    // it may be reachable only through parsed. When both are the same, the hold that came with
    // parsed simply carries on.
    if (value != parsed) {
      value_retain(value);
      value_release(parsed);
    }
    var_set(key, value);
  }
  bind_client_ip(g_settings.client_address);
  // Each handle serves as both the key and the value.
  for (value_handle constant : {h_undefined, h_true, h_false, h_null}) var_set(constant, constant);
}

void init_modules(const statement_list* list) {
  // A throw from one statement leaves the loop, so the statements after it are not run.
  for (int32_t i = 0; i < list->count; i++) eval_at_top(list->items[i]);
}

value_handle prepare_top_statement(const char* top_text) {
  uint32_t index = module_list_add_main_script();
  g_store.module_index = static_cast<uint8_t>(index);
  g_errors.module_index = static_cast<uint8_t>(index);
  g_errors.position = 0;
  g_errors.parse_line = 0;
  // strip_comments and top_parse work on writable text, so they get a local copy, cut to
  // top_text_limit bytes, and the caller's text stays as it was.
  char text[top_text_limit + 1];
  std::snprintf(text, sizeof text, "%s", top_text);
  strip_comments(text);
  value_handle statement = h_undefined;
  g_store.eval_text_flag = step_no_point;
  top_parse(text, &statement);
  g_store.eval_text_flag = 0;
  if (statement == h_undefined) raise_eval_error(1725, "TOP関数のステートメント不正");
  return statement;
}

void frame0_rearm() {
  // Emptying the stack first makes the frame pushed next frame 0.
  frames_reset();
  frame_push(frame_type::try_);
}

namespace {

constexpr uint32_t code_field_size = 256;
constexpr uint32_t message_field_size = 4096;
constexpr uint32_t string_field_size = 16384;
constexpr uint32_t journal_text_size = 4096;

// Code and message have separate buffers because both must stay intact until reply_record has
// formatted them. Each call of print_record overwrites them.
char code_field[code_field_size];
char message_field[message_field_size];
char string_field[string_field_size];

// Encodes the record of a value; an encoding that does not fit raises 1585.
void print_record(value_handle thrown) {
  char* code = nullptr;
  char* message = nullptr;
  uint32_t length = 0;
  switch (kind_of(thrown)) {
    case value_kind::error: {
      const char* code_text = error_code_of(thrown, &length);
      front_encode_fixed(code_text, length, &code, code_field, code_field_size, fixed_overflow::cut);
      const char* text = error_message_of(thrown, &length);
      front_encode_fixed(text, length, &message, message_field, message_field_size, fixed_overflow::cut);
      reply_record(record_letter::error, "%s%s", code, message);
      break;
    }
    case value_kind::string: {
      const char* text = string_text(thrown, &length);
      front_encode_fixed(text, length, &message, string_field, string_field_size, fixed_overflow::cut);
      // "10" is an empty code field: one length digit, and that digit is 0. The message field
      // follows it.
      reply_record(record_letter::error, "10%s", message);
      break;
    }
    default:
      // Two empty fields, code and message, for a thrown value that is neither an error nor a
      // string.
      reply_record(record_letter::error, "1010");
  }
}

void journal_report(value_handle thrown) {
  char text[journal_text_size];
  int n;
  switch (kind_of(thrown)) {
    case value_kind::error:
      n = g_errors.top_running
              ? std::snprintf(text, sizeof text, "\nERROR: CODE=%s, MESSAGE='%s'\n", error_code_of(thrown, nullptr),
                              error_message_of(thrown, nullptr))
              : std::snprintf(text, sizeof text, "\n%s\n", error_message_of(thrown, nullptr));
      break;
    case value_kind::string:
      n = std::snprintf(text, sizeof text, "\nERROR: MESSAGE='%s'\n", string_text(thrown, nullptr));
      break;
    default:
      n = std::snprintf(text, sizeof text, "\nERROR: CODE=, MESSAGE=\n");
  }
  // snprintf returns the length the whole text would have had: for 5000 only the 4095 bytes that
  // fit are appended. A negative result appends nothing.
  if (n > 0) journal_append(text, n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1);
}

}  // namespace

void frame0_report(value_handle thrown) {
  value_handle reported = thrown;
  try {
    print_record(thrown);
  } catch (const script_jump& failure) {
    // From here the encoding failure replaces the thrown value, so the reply and the journal name
    // the same error. This second print is outside the try, so a failure in it goes to the caller.
    reported = failure.value;
    print_record(reported);
  }
  journal_report(reported);
}

void print_summary_record() {
  // One buffer per number, as all four are read by the single reply_record call. A count of 12 is
  // written as "212": two digits, then 12.
  char numbers[4][counted_number_size];
  counted_number(g_reply.array_records, numbers[0]);
  counted_number(g_reply.hash_records, numbers[1]);
  counted_number(g_reply.variable_records, numbers[2]);
  counted_number(g_reply.rows_records, numbers[3]);
  reply_record(record_letter::summary, "%s%s%s%s", numbers[0], numbers[1], numbers[2], numbers[3]);
}

void exit_sequence(const token_settings& token) {
  hold_termination_signals();
  // The token record is part of the reply, so it has to be emitted before standard output is
  // closed.
  token_emit(g_token.failed, token, std::time(nullptr));
  standard_output_close();
  // An empty path means that no journal file is set, and the step is skipped.
  if (g_journal_file.path[0]) journal_write();
  close_all_rollback();
#if ZOLK_DEBUGGER
  if (g_debugger_link.end_request != nullptr) g_debugger_link.end_request();
#endif
  std::exit(0);
}

}  // namespace zolk

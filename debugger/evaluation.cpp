// The client's expressions: conditions, the 'E' command and its replies.
#include "debugger/evaluation.h"

#include <cstring>

#include "debugger/breakpoints.h"
#include "debugger/messages.h"
#include "debugger/stepping.h"
#include "engine/control_flow.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

namespace {

// The replies in the client's Japanese code page (CP932).
// "#ERROR: 評価結果の文字列が長すぎます。"
const char result_too_long[] =
    "#ERROR: \x95\x5D\x89\xBF\x8C\x8B\x89\xCA\x82\xCC\x95\xB6\x8E\x9A\x97\xF1\x82\xAA\x92\xB7\x82\xB7\x82\xAC"
    "\x82\xDC\x82\xB7\x81\x42";
// "#式のフォーマット不正(" ... ")"
const char malformed_head[] = "#\x8E\xAE\x82\xCC\x83\x74\x83\x48\x81\x5B\x83\x7D\x83\x62\x83\x67\x95\x73\x90\xB3(";
// "#呼び出し履歴の指定不正"
const char no_such_call[] = "#\x8C\xC4\x82\xD1\x8F\x6F\x82\xB5\x97\x9A\x97\xF0\x82\xCC\x8E\x77\x92\xE8\x95\x73\x90\xB3";

// A reply's text, cut where a '#' reply's texts end.
void append_cut(dbg_message_text* reply, const char* piece, uint32_t size) {
  // The limit holds for each piece, not for the whole reply: an error's code and its message may
  // each take up to 4075 bytes.
  reply->append(piece, size < dbg_reply_text_limit ? size : dbg_reply_text_limit);
}

void send_text(const char* text) {
  dbg_message_text reply;
  reply.append(text);
  reply.post();
}

// The state a client evaluation may move, set back however it ends (with
// the operation position the stopped node's errors name); while it lives
// the debugger-evaluation flag is set.
class eval_scope {
 public:
  eval_scope()
      : top_(local_stack.top),
        function_base_(local_stack.function_base),
        last_(variable_table.last),
        frames_(frame_count()),
        block_depth_(local_stack.block_depth),
        place_(value_ptr),
        place_const_(value_ptr_const),
        module_index_(g_errors.module_index),
        position_(g_errors.position) {
    // With the flag set, stop_dispatch runs nodes from debug_opcode_table and considers no stop,
    // so an evaluation cannot stop inside itself.
    g_errors.debugger_eval = 1;
  }
  ~eval_scope() {
    // The flag goes to 0 rather than back to an earlier value, so two scopes must not be alive at
    // once.
    g_errors.debugger_eval = 0;
    local_stack.top = top_;
    local_stack.function_base = function_base_;
    // A global the evaluation made stays visible.
    variable_table.last = last_ > variable_table_used ? last_ : variable_table_used;
    frame_restore(frames_);
    local_stack.block_depth = block_depth_;
    value_ptr = place_;
    value_ptr_const = place_const_;
    g_errors.module_index = module_index_;
    g_errors.position = position_;
  }
  // A copy would restore the state a second time and clear the flag while the first scope still
  // needs it.
  eval_scope(const eval_scope&) = delete;
  eval_scope& operator=(const eval_scope&) = delete;

 private:
  uint32_t top_;
  uint32_t function_base_;
  int32_t last_;
  uint32_t frames_;
  uint32_t block_depth_;
  value_ptr_record place_;
  uint16_t place_const_;
  uint8_t module_index_;
  uint32_t position_;
};

// The statements evaluated in order; the last result, `undefined` for none.
value_handle run_statements(const uint32_t* items, uint32_t count) {
  value_handle result = h_undefined;
  for (uint32_t i = 0; i < count; i++) {
    // Only the last value survives: for three statements the first two results are discarded and
    // the third goes to the caller, who has to discard or hold it. The earlier result is given up
    // before eval_value runs, so a throw there leaves no older value behind.
    value_discard(result);
    result = h_undefined;
    result = eval_value(items[i]);
  }
  return result;
}

// '=' and the value's text (raising like stringify_value).
void send_value(value_handle value) {
  char inline_buffer[dbg_message_inline_size];
  uint32_t capacity = dbg_message_inline_size;
  uint32_t length = 0;
  uint32_t heap = 0;
  char* text = stringify_value(value, &length, inline_buffer, &capacity, &heap);
  // A text of exactly 16364 bytes is still sent; one byte more and the client gets the '#' reply
  // instead of a cut value. Both ways free the text if it went to the heap.
  if (length > dbg_result_limit) {
    if (heap) heap_free(text);
    send_text(result_too_long);
    return;
  }
  dbg_message_text reply;
  reply.append("=", 1);
  reply.append(text, length);
  if (heap) heap_free(text);
  reply.post();
}

const char* text_or_empty(const char* text, uint32_t* length) {
  // A null text becomes an empty one with length 0, so the pointer and length passed on to
  // append_cut agree.
  if (text != nullptr) return text;
  *length = 0;
  return "";
}

void send_malformed(const char* text, uint32_t length) {
  dbg_message_text reply;
  // The command is echoed as received, its leading type byte included, so the client can see which
  // text was refused.
  reply.append(malformed_head);
  append_cut(&reply, text, length);
  reply.append(")", 1);
  reply.post();
}

// The newest call record of the module and function, or 0 (the top level
// never matches).
uint32_t find_call(const char* module, const char* module_end, const char* function, const char* function_end) {
  int32_t wanted = dbg_module_index(module, module_end);
  if (wanted < 0) return 0;
  auto length = static_cast<size_t>(function_end - function);
  // Searching from the newest record down makes a recursive function resolve to its innermost
  // call. The loop ends before record 0, the top level, which leaves 0 free to mean that nothing
  // was found.
  for (uint32_t i = dbg_call_current; i >= 1; i--) {
    const dbg_call_record& r = dbg_call_records[i];
    if (r.module != wanted || r.function_name == h_no_value) continue;
    // The lengths are compared first, so memcmp reads only as many bytes as both names have; "f"
    // does not match "foo".
    if (atom_text_length(r.function_name) == length && std::memcmp(atom_text(r.function_name), function, length) == 0)
      return i;
  }
  return 0;
}

// Parses and runs the expression in the record's window and answers.
void evaluate_in(const dbg_call_record& r, char* expression) {
  // The scope has to exist before the window is moved below: it saves the stopped code's window,
  // and its destructor puts that back on every way out, exceptions included.
  eval_scope scope;
  local_stack.top = r.top;
  local_stack.function_base = r.function_base;
  variable_table.last = r.last;
  uint32_t storage[16];
  statement_list list;
  statement_list_init(&list, storage, 16);
  // Names the phase for the error reply: a throw before the parse has finished is answered as
  // PARSE, a later one as EVAL, including one raised while the result is turned into text.
  const char* what = "PARSE";
  try {
    // Works on the command's own buffer, which is why the expression must be writable.
    strip_comments(expression);
    parse_run_time_text(expression, &list);
    what = "EVAL";
    value_handle result = run_statements(list.items, static_cast<uint32_t>(list.count));
    // Keeps the result alive while send_value reads it, and covers the case where making its text
    // raises.
    value_hold hold(result);
    send_value(result);
  } catch (const debugger_eval_jump& jump) {
    // The list is released on each of the three ways out: here, in the catch for other exceptions,
    // and after success.
    statement_list_release(&list);
    dbg_send_result('#', what, jump.error);
    // The jump hands over its error value; it is discarded only after the reply has read it.
    value_discard(jump.error);
    return;
  } catch (...) {
    statement_list_release(&list);
    throw;
  }
  statement_list_release(&list);
}

}  // namespace

void dbg_send_result(char status, const char* what, value_handle value) {
  if (status == '=') {
    send_value(value);
    return;
  }
  dbg_message_text reply;
  reply.append("#", 1);
  reply.append(what);
  // The reply's form follows what was thrown. With what "EVAL", an error gives "#EVAL ERROR:
  // CODE=..., MESSAGE='...'", the string stop gives "#EVAL ERROR: MESSAGE='stop'", and a value of
  // another kind, such as a number, just "#EVAL ERROR".
  if (kind_of(value) == value_kind::error) {
    uint32_t code_length = 0;
    uint32_t message_length = 0;
    // The inner call is an argument, so it has filled code_length before text_or_empty runs and
    // may set it to 0.
    const char* code = text_or_empty(error_code_of(value, &code_length), &code_length);
    const char* message = text_or_empty(error_message_of(value, &message_length), &message_length);
    reply.append(" ERROR: CODE=");
    append_cut(&reply, code, code_length);
    reply.append(", MESSAGE='");
    append_cut(&reply, message, message_length);
    reply.append("'", 1);
  } else if (kind_of(value) == value_kind::string) {
    reply.append(" ERROR: MESSAGE='");
    uint32_t text_length = 0;
    const char* text = string_text(value, &text_length);
    append_cut(&reply, text, text_length);
    reply.append("'", 1);
  } else {
    reply.append(" ERROR");
  }
  reply.post();
}

int dbg_check_condition(uint32_t module_index, uint32_t position) {
  const dbg_conditions& c = dbg_records[module_index].conditions;
  uint32_t line = position_line(position);
  for (uint32_t i = 0; i < c.count; i++) {
    // The first entry for the line decides, because each path below returns; a second condition on
    // the same line is not run. The scope is made only after a match, so lines without a condition
    // cost just this search.
    if (c.lines[i] != line) continue;
    eval_scope scope;
    try {
      // Runs the list parsed earlier, in the current variable window; unlike evaluate_in, no other
      // call's window is loaded.
      value_handle result = run_statements(c.statements[i].items, static_cast<uint32_t>(c.statements[i].count));
      int truth = value_truthy(result);
      value_discard(result);
      return truth;
    } catch (const debugger_eval_jump& jump) {
      // The client learns of the error, but execution goes on as if the condition were false.
      dbg_send_result('#', "EVAL", jump.error);
      value_discard(jump.error);
      return 0;
    }
  }
  return 0;
}

void dbg_eval_command(char* text, uint32_t length) {
  char* end = text + length;
  // The first ';' ends the address part, and colons are looked for only before it, so the
  // expression may hold ':' and further ';' itself. In "Em:f:0:;a?1:2" the module is "m", the
  // function "f" and the expression "a?1:2".
  auto* semicolon = static_cast<char*>(std::memchr(text, ';', length));
  char* colons[3] = {nullptr, nullptr, nullptr};
  char* p = text + 1;
  for (int i = 0; semicolon != nullptr && i < 3; i++) {
    // p is at most the semicolon's position, since each colon found lies before it, so the size
    // cannot go below zero.
    colons[i] = static_cast<char*>(std::memchr(p, ':', static_cast<size_t>(semicolon - p)));
    if (colons[i] == nullptr) break;
    p = colons[i] + 1;
  }
  if (semicolon == nullptr || colons[2] == nullptr) {
    send_malformed(text, length);
    return;
  }
  // Only the first two fields choose the call; the text between the second and third colons has to
  // be there but is not read.
  uint32_t record = find_call(text + 1, colons[0], colons[0] + 1, colons[1]);
  if (record == 0) {
    send_text(no_such_call);
    return;
  }
  *end = '\0';
  evaluate_in(dbg_call_records[record], semicolon + 1);
}

}  // namespace zolk

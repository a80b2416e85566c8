// Test harness: parse, evaluate, report.
#include "tests/unit/script_harness.h"

#include <vector>

#include "engine/calls.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/stringify.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {
namespace testing_harness {

// frame_push has to follow frames_reset. The frame it adds is the one that expect_all and
// expect_top_level count as frame 0.
void engine_reset() {
  store_reset();
  names_reset();
  variables_reset();
  parser_reset();
  frames_reset();
  journal_reset();
  frame_push(frame_type::try_);
}

namespace {

// The parser takes a writable, zero-terminated buffer, so the text is copied first. The copy is
// gone on return, so nothing in the list may point into it.
void parse_into(const std::string& text, statement_list* list) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  g_errors.parse_line = 1;
  parse_statement_list(copy.data(), list, 1, 0);
}

}  // namespace

value_handle parse_one(const std::string& text) {
  uint32_t storage[64];
  statement_list list;
  statement_list_init(&list, storage, 64);
  parse_into(text, &list);
  // A text without statements gives h_undefined. The handle is read before the list that stores it
  // is freed.
  value_handle first = list.count > 0 ? list.items[0] : h_undefined;
  statement_list_free(&list);
  return first;
}

value_handle run_value(const std::string& text) {
  uint32_t storage[64];
  statement_list list;
  statement_list_init(&list, storage, 64);
  parse_into(text, &list);
  value_handle result = h_undefined;
  for (int32_t i = 0; i < list.count; i++) {
    // Each earlier result is dropped just before the next statement runs, so exactly one value is
    // left for the caller to discard.
    value_discard(result);
    result = eval_value(list.items[i]);
  }
  // The statements stay alive: the result may be a literal they hold.
  statement_list_free(&list);
  return result;
}

std::string quoted_text(value_handle v) {
  char buffer[256];
  uint32_t length = 0;
  uint32_t capacity = sizeof buffer;
  uint32_t heap = 0;
  // Writing starts in the stack buffer. A text that outgrows it comes back on the heap with heap
  // set, and is freed only after it has been copied into s.
  char* text = stringify_append(v, &length, buffer, &capacity, &heap, 1);
  std::string s(text, length);
  if (heap) heap_free(text);
  return s;
}

raised_jump raised_from(const script_jump& jump) {
  raised_jump r;
  r.raised = true;
  r.frame = jump.frame;
  r.value = jump.value;
  // Only an error value has a code and a message. Both are copied by length into strings, so they
  // can be read after the error value is gone.
  if (kind_of(jump.value) == value_kind::error) {
    uint32_t length;
    const char* code = error_code_of(jump.value, &length);
    r.code.assign(code, length);
    const char* message = error_message_of(jump.value, &length);
    r.message.assign(message, length);
  }
  return r;
}

std::string run(const std::string& text) {
  std::string s;
  // The value is turned into text inside the guarded call, so an error raised while writing it is
  // reported like one raised while evaluating. A thrown value that is no error gives "JUMP".
  raised_jump r = raised_by([&] {
    value_handle v = run_value(text);
    s = quoted_text(v);
    value_discard(v);
  });
  if (!r.raised) return s;
  if (kind_of(r.value) != value_kind::error) return "JUMP";
  return "ERROR " + r.code;
}

void engine_reset_running() {
  engine_reset();
  g_errors.top_running = 1;
}

void ScriptTest::fresh_engine() {
  if (top_call_running)
    engine_reset_running();
  else
    engine_reset();
  // The phase is set after the resets, so that they cannot undo it.
  if (run_phase) store_set_phase(store_phase::run);
}

void ScriptTest::expect_all(const script_case* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const char* script = cases[i].script;
    fresh_engine();
    EXPECT_EQ(run(script), cases[i].expected) << script;
    // rfind from position 0 matches only at the start, which makes this a prefix test. An expected
    // "JUMP" therefore does not count as raised and gets the full set of checks.
    bool raised = std::string(cases[i].expected).rfind("ERROR", 0) == 0;
    if (raised && errors_leave_scope) continue;
    EXPECT_EQ(local_stack.top, 0u) << script;
    EXPECT_EQ(call_depth(), 0u) << script;
    if (raised) continue;
    EXPECT_FALSE(pending_jump.active) << script;
    EXPECT_EQ(local_stack.block_depth, 0u) << script;
    EXPECT_EQ(frame_count(), 1u) << script;
  }
}

void ScriptTest::expect_top_level() {
  EXPECT_EQ(local_stack.top, 0u);
  EXPECT_EQ(local_stack.function_base, 0u);
  EXPECT_EQ(local_stack.block_depth, 0u);
  EXPECT_EQ(call_depth(), 0u);
  EXPECT_EQ(frame_count(), 1u);
}

int32_t ScriptTest::cells_used() {
  store_stats st = store_get_stats();
  // Area and index are joined into one running number: area 2, index 5 gives 2 * cells_per_area +
  // 5.
  return st.bump_area * cells_per_area + st.bump_index;
}

}  // namespace testing_harness
}  // namespace zolk

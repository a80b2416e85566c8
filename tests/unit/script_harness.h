// Test harness: parses a script text, evaluates its statements and reports
// the last value's text or the code of the error it raised.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/errors.h"
#include "engine/value_cells.h"

namespace zolk {
namespace testing_harness {

// Clears the store, names, variables, parser state and frames, and pushes
// frame 0. Call in SetUp.
void engine_reset();

// engine_reset with the TOP call running, so that try statements catch
// raised errors.
void engine_reset_running();

// Evaluates every statement of the text; returns the last statement's value
// (the others are discarded). Raised errors propagate as script_jump.
value_handle run_value(const std::string& text);

// Parses the text and returns its first statement (held once).
value_handle parse_one(const std::string& text);

// The text of the last value, written by stringify_append in quote mode 1
// (strings between double quotes), or "ERROR <code>" when the text raised an
// error (EVAL or PARSE).
std::string run(const std::string& text);

// The text of a value in quote mode 1.
std::string quoted_text(value_handle v);

// What a call raised: whether it raised at all, the jump's frame and value,
// and the code and message of an error value (empty for a thrown value that
// is no error).
struct raised_jump {
  bool raised = false;
  uint32_t frame = 0;
  value_handle value = h_undefined;
  std::string code;
  std::string message;
};
raised_jump raised_from(const script_jump& jump);

// The text fn returns, or "ERROR <code>" when it raised an error.
template <typename F>
std::string text_or_error(F&& fn) {
  try {
    return fn();
  } catch (const script_jump& jump) {
    return "ERROR " + raised_from(jump).code;
  }
}

// Runs fn and reports what it raised; nothing raised when it returned.
template <typename F>
raised_jump raised_by(F&& fn) {
  try {
    fn();
  } catch (const script_jump& jump) {
    return raised_from(jump);
  }
  return {};
}

// A script and the text `run` must give for it.
struct script_case {
  const char* script;
  const char* expected;
};

// Scripts run as in the TOP call: raised errors reach the script's try
// frames. Each case of a table starts from a fresh engine.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_engine(); }
  // engine_reset with the TOP call running; run_phase: freed cells are reused,
  // which shows use-after-free faults.
  void fresh_engine();
  bool run_phase = false;
  // Off: scripts run as module initialisation, raised errors go to frame 0.
  bool top_call_running = true;
  // On: a case that raises an error is not checked for a closed scope (a
  // raised error leaves the slots of its blocks to frame 0's owner).
  bool errors_leave_scope = false;

  template <size_t N>
  void expect_all(const script_case (&cases)[N]) {
    expect_all(cases, N);
  }
  // Each case from a fresh engine: the text `run` gives, then no slots and
  // no calls left over; after a case that raises nothing, no pending jump,
  // no open block and frame 0 alone.
  void expect_all(const script_case* cases, size_t n);
  // Nothing left over from calls and blocks once a script has ended.
  static void expect_top_level();
  static int32_t cells_used();
};

}  // namespace testing_harness
}  // namespace zolk

// Raised errors, frame routing, error values and the journal buffer.
#include <gtest/gtest.h>

#include <string>

#include "engine/error_block.h"
#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// Checks where raised errors jump to, what text and value they carry, and how the journal stores
// that text. The fixture resets the store, the frames and the journal, then sets the module,
// position and parser line that the expected messages spell out, and pushes a try frame as frame
// 0. Raising calls go through catch_jump, which hands back the frame and value of the jump. Frame
// numbers follow push order, so the first frame a test pushes itself is frame 1.
const char* names_of_modules(uint32_t index) { return index == 2 ? "lib/app.js" : "main.js"; }

class Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    frames_reset();
    journal_reset();
    set_module_name_lookup(names_of_modules);
    g_errors.module_index = 2;
    g_errors.position = make_position(12, 7);
    g_errors.parse_line = 30;
    frame_push(frame_type::try_);  // frame 0
  }
  // The lookup is a global pointer to a function of these tests, so it is cleared before other
  // fixtures run.
  void TearDown() override { set_module_name_lookup(nullptr); }

  // Runs fn through raised_by and keeps the frame and value of the jump. A missing jump is
  // recorded as a failure but does not stop the test, so the caller's own checks still run.
  template <typename F>
  script_jump catch_jump(F fn) {
    testing_harness::raised_jump r = testing_harness::raised_by(fn);
    if (!r.raised) ADD_FAILURE() << "no jump";
    return {r.frame, r.value};
  }
};

std::string message_of(value_handle e) {
  uint32_t n;
  const char* m = error_message_of(e, &n);
  return std::string(m, n);
}

TEST_F(Errors, EvalErrorLineValueAndJournal) {
  script_jump j = catch_jump([] { raise_eval_error(2010, "変数不正(%s)", "abc"); });
  EXPECT_EQ(j.frame, 0u);
  EXPECT_EQ(kind_of(j.value), value_kind::error);
  uint32_t n;
  EXPECT_EQ(std::string(error_code_of(j.value, &n)), "2010");
  EXPECT_EQ(error_code_form(j.value), error_code_number);
  EXPECT_EQ(message_of(j.value), "EVAL ERROR 2010 (lib/app.js:12:7) : 変数不正(abc)");
  EXPECT_EQ(journal_text(), "EVAL ERROR 2010 (lib/app.js:12:7) : 変数不正(abc)\n");
  // Nothing holds the error value yet when the jump arrives.
  EXPECT_EQ(value_count(j.value), 0);  // a temporary
}

TEST_F(Errors, ParseErrorUsesTheParserLine) {
  script_jump j = catch_jump([] { raise_parse_error(1580, "コメント不正"); });
  EXPECT_EQ(message_of(j.value), "PARSE ERROR 1580 (lib/app.js:30) : コメント不正");
}

TEST_F(Errors, PercentInAnArgumentIsKeptLiterally) {
  // The argument holds a % sequence of its own. Formatting the finished message a second time, for
  // the value or for the journal, would try to expand that %d.
  script_jump j = catch_jump([] { raise_eval_error(1135, "ステートメント不正 ('%s')", "printf(\"%d\")"); });
  EXPECT_EQ(message_of(j.value), "EVAL ERROR 1135 (lib/app.js:12:7) : ステートメント不正 ('printf(\"%d\")')");
  EXPECT_NE(journal_text().find("printf(\"%d\")"), std::string::npos);
}

TEST_F(Errors, EvalErrorRouting) {
  frame_push(frame_type::call);
  uint32_t try_frame = frame_push(frame_type::try_);
  frame_push(frame_type::loop);
  // The stack is now 0 try, 1 call, 2 try, 3 loop, 4 switch.
  frame_push(frame_type::switch_);
  // Before the TOP call every EVAL error goes to frame 0, try or not.
  EXPECT_EQ(catch_jump([] { raise_eval_error(1, "x"); }).frame, 0u);
  EXPECT_EQ(g_errors.exception_flag, 0);
  g_errors.top_running = 1;
  // The search now passes the switch and the loop and ends at the innermost try frame, 2.
  EXPECT_EQ(catch_jump([] { raise_eval_error(1, "x"); }).frame, try_frame);
  EXPECT_EQ(g_errors.exception_flag, 1);
  // PARSE errors always end at frame 0.
  EXPECT_EQ(catch_jump([] { raise_parse_error(1, "x"); }).frame, 0u);
}

TEST_F(Errors, JumpCodesFindTheirFrames) {
  frame_push(frame_type::loop);     // 1
  frame_push(frame_type::call);     // 2
  frame_push(frame_type::try_);     // 3
  frame_push(frame_type::switch_);  // 4
  EXPECT_EQ(frame_find(jump_break), 4);
  // Continue passes the switch in frame 4 but stops at the try in frame 3, before it can reach the
  // loop in frame 1.
  EXPECT_EQ(frame_find(jump_continue), 3);
  EXPECT_EQ(frame_find(jump_return_void), 3);
  // Drops frames 3 and 4 and leaves 0 try, 1 loop, 2 call. Break and continue then pass the call
  // frame and find the loop.
  frame_restore(3);
  EXPECT_EQ(frame_find(jump_break), 1);
  EXPECT_EQ(frame_find(jump_continue), 1);
  EXPECT_EQ(frame_find_return(), 2);
  EXPECT_EQ(catch_jump([] { throw_value(h_true); }).frame, 0u);
  EXPECT_EQ(catch_jump([] { throw_value(h_true); }).value, h_true);
  frame_restore(1);
  EXPECT_EQ(frame_find(jump_break), 0);  // frame 0 is a try frame
}

TEST_F(Errors, MessageIsCutAtTheBuffer) {
  std::string huge(40000, 'x');
  script_jump j = catch_jump([&] { raise_eval_error(5, "%s", huge.c_str()); });
  // One byte of the buffer is kept for the closing NUL, and the "EVAL ERROR 5" prefix counts
  // towards the size too.
  EXPECT_EQ(message_of(j.value).size(), error_buffer_size - 1);
}

TEST_F(Errors, ErrorValueLayout) {
  value_handle e = error_create(error_code_text, "E1", 2, "boom", 4);
  // The mask drops the top byte of the handle and leaves the block number.
  auto* b = block_as<error_block>(e & 0xFFFFFF);
  EXPECT_EQ(b->header, 0x06);
  EXPECT_EQ(b->code_form, 1);
  EXPECT_EQ(b->code_length, 2);
  EXPECT_EQ(b->message_length, 4);
  EXPECT_STREQ(reinterpret_cast<char*>(b) + 6, "E1");
  // "E1" and its NUL fill bytes 6 to 8, yet the message starts at byte 10, not 9.
  EXPECT_STREQ(reinterpret_cast<char*>(b) + 10, "boom");
  EXPECT_EQ(error_code_form(error_create(0, nullptr, 0, "m", 1)), error_code_none);
}

TEST_F(Errors, JournalOverflowsIntoChunksInOrder) {
  // The lines add up to 48890 bytes, and the text read back must join the chunks in the order they
  // were written.
  std::string expected;
  for (int i = 0; i < 5000; i++) {
    std::string line = "line " + std::to_string(i) + "\n";
    journal_append(line.c_str(), static_cast<int32_t>(line.size()));
    expected += line;
  }
  EXPECT_GT(journal_chunk_count(), 0u);
  EXPECT_EQ(journal_text(), expected);
}

TEST_F(Errors, HugeTextOnEmptyJournalMakesOneChunk) {
  std::string big(40000, 'j');
  journal_append(big.c_str(), static_cast<int32_t>(big.size()));
  EXPECT_EQ(journal_chunk_count(), 1u);
  EXPECT_EQ(journal_text(), big);
  journal_append("ab\0cd", 5);  // stops at the NUL
  EXPECT_EQ(journal_text(), big + "ab");
}

TEST_F(Errors, DebugPrintWritesOnlyInCommandLineMode) {
  testing::internal::CaptureStdout();
  debug_print("a%d", 1);
  g_errors.command_line_mode = 1;
  debug_print("b%d", 2);
  // Takes its text as it is, so %d is printed and not expanded.
  debug_print_text("100%d");
  g_errors.command_line_mode = 0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "b2\n100%d\n");
}

}  // namespace

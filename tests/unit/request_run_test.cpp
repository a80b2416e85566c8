// The TOP-statement check, top-level evaluation, the global bindings and
// catch frame 0's error records and journal texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/module_list.h"
#include "host/reply_encoding.h"
#include "host/request_run.h"
#include "host/startup_config.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// Runs the engine with the host's module list and settings. The list serves as the source of
// module names in error texts, so it is connected in SetUp and disconnected again in TearDown
// before other tests use the engine.
class RequestRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_harness::engine_reset();
    journal_reset();
    settings_reset();
    module_list_reset();
    set_module_name_lookup(module_list_name);
  }
  void TearDown() override {
    settings_reset();
    module_list_reset();
    set_module_name_lookup(nullptr);
    journal_reset();
  }
  // "" for a call node, else the code of the raised error.
  std::string check_top(const std::string& top) {
    // The parser takes a writable text and puts NULs into it while it reads, so it gets a copy.
    std::string text = top;
    value_handle out = h_no_value;
    testing_harness::raised_jump r = testing_harness::raised_by([&] { top_parse(&text[0], &out); });
    if (r.raised) return r.code;
    // No statement at all is not an error here: top_parse leaves undefined, and
    // prepare_top_statement is what turns that into 1725.
    if (out == h_undefined) return "none";
    return kind_of(out) == value_kind::op_node ? "" : "not a node";
  }
};

TEST_F(RequestRun, TopStatementMustBeExactlyOneCall) {
  // Text after the first ';' is not looked at, so "main(); rest of it" passes and ";main()" counts
  // as no statement. The last two sums differ by one operand. Neither is a call, yet the longer
  // gives 1720, so the size limit strikes before the check for a call.
  struct Case {
    const char* top;
    const char* result;
  } cases[] = {
      {"main()", ""},
      {"  main(1, 'a', [2])  ", ""},
      {"a.b.c(1)", ""},
      {"main(); rest of it", ""},
      {"main()\n", ""},
      {"", "none"},
      {"   ", "none"},
      {";main()", "none"},
      {"x = 1", "1725"},
      {"a+b", "1725"},
      {"main", "1725"},
      {"main() + 1", "1725"},
      {"main() main()", "1725"},
      {"main(), other()", "1725"},
      {"main() +", "1730"},
      {"main(", "1130"},
      {"f(function () {})", "1720"},
      {"1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1", "1725"},
      {"1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1", "1720"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_top(c.top), c.result) << c.top;
}

// A TOP text that starts no statement is quoted itself, never the module
// text parsed before it, which may have been released since.
TEST_F(RequestRun, TopParseErrorsQuoteTheTopText) {
  {
    // The inner block ends the life of the module text, so a statement_start still pointing into
    // it would dangle during the checks below.
    std::string module = "var a = 1;\nvar dbPassword = \"hunter2\";";
    uint32_t storage[8];
    statement_list list;
    statement_list_init(&list, storage, 8);
    parse_statement_list(&module[0], &list, 0, 0);
    statement_list_free(&list);
  }
  EXPECT_EQ(g_parser.statement_start, nullptr);
  // The closing bracket of an argument list is a NUL while the list is read.
  const std::pair<const char*, const char*> cases[] = {
      {"@x()", "(@x())"}, {"#x()", "(#x())"}, {"\xFFx()", "(\xFFx())"}, {"main(@)", "(main(@"}};
  for (const auto& [top, excerpt] : cases) {
    std::string text = top;
    value_handle out = h_no_value;
    testing_harness::raised_jump r = testing_harness::raised_by([&] { top_parse(&text[0], &out); });
    EXPECT_TRUE(r.raised) << top << ": no error";
    // For "main(@)" the excerpt stops before the bracket, because that place holds a NUL when the
    // error is raised.
    EXPECT_NE(r.message.find(excerpt), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("hunter2"), std::string::npos) << r.message;
    // The raise leaves the parser in the middle of its work, and the pointer must be cleared even
    // then, since text dies at the end of this round.
    EXPECT_EQ(g_parser.statement_start, nullptr);
  }
}

TEST_F(RequestRun, TopStatementNodesAreNoStepPointsAndNameMainScript) {
  // Takes place 0 in the list, so MainScript comes to stand at place 1, the number the node's step
  // holds beside step_no_point.
  module_list_add_borrowed("app.js");
  value_handle top = prepare_top_statement("main()");
  ASSERT_EQ(kind_of(top), value_kind::op_node);
  EXPECT_EQ(cell_as<op_node>(top)->step, step_no_point | 1);
  EXPECT_STREQ(module_list_name(1), "MainScript");
  EXPECT_EQ(g_store.eval_text_flag, 0);
  testing_harness::raised_jump r = testing_harness::raised_by([] { prepare_top_statement("x = 1"); });
  EXPECT_TRUE(r.raised) << "accepted";
  EXPECT_NE(r.message.find("(MainScript:0:"), std::string::npos);
}

TEST_F(RequestRun, TopTextWithoutStatementIs1725) {
  for (const char* text : {"", "   ", "/* only a comment */", "\n\t"}) {
    module_list_reset();
    module_list_add_borrowed("app.js");
    testing_harness::raised_jump r = testing_harness::raised_by([&] { prepare_top_statement(text); });
    EXPECT_TRUE(r.raised) << "accepted '" << text << "'";
    EXPECT_EQ(r.code, "1725") << text;
    // The raise jumps out of prepare_top_statement, so the flag is cleared by hand for the next
    // text.
    g_store.eval_text_flag = 0;
  }
}

TEST_F(RequestRun, ClientIpIsBoundAfterTheVarItems) {
  // The item tries to set the client's address itself. The address is bound after the items and
  // wins, and binding again with address 0 replaces it with undefined.
  std::string item = "'client_ip':'7.7.7.7'";
  var_item_append(item.c_str(), static_cast<uint32_t>(item.size()));
  store_set_phase(store_phase::run);
  set_client_address(0x0A000005);
  bind_startup_globals();
  EXPECT_EQ(testing_harness::run("client_ip"), "\"10.0.0.5\"");
  set_client_address(0);
  bind_startup_globals();
  EXPECT_EQ(testing_harness::run("typeof client_ip"), "\"undefined\"");
}

TEST_F(RequestRun, SummaryRecordCountsTheRecords) {
  reply_reset();
  g_reply.array_records = 2;
  g_reply.variable_records = 13;
  g_reply.rows_records = 100;
  testing::internal::CaptureStdout();
  print_summary_record();
  // After "C" come four numbers, each led by its count of digits: "12", "10", "213" and "3100"
  // stand for 2, 0, 13 and 100. The second is a counter this test leaves at zero.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "C12102133100");
  reply_reset();
  testing::internal::CaptureStdout();
  print_summary_record();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "C10101010");
}

TEST_F(RequestRun, VarItemsAndConstantsBecomeGlobals) {
  // The part after the colon is evaluated as an expression, so n is a number that can be added to
  // and the template text becomes "x2".
  std::string a = "'who':'world'", b = "'n':12", c = "'t':`x${1 + 1}`";
  var_item_append(a.c_str(), static_cast<uint32_t>(a.size()));
  var_item_append(b.c_str(), static_cast<uint32_t>(b.size()));
  var_item_append(c.c_str(), static_cast<uint32_t>(c.size()));
  store_set_phase(store_phase::run);
  bind_startup_globals();
  EXPECT_EQ(testing_harness::run("who"), "\"world\"");
  EXPECT_EQ(testing_harness::run("n + 1"), "13");
  EXPECT_EQ(testing_harness::run("t"), "\"x2\"");
  EXPECT_EQ(testing_harness::run("null"), "null");
}

TEST_F(RequestRun, TopLevelJumpsGoToFrameZero) {
  value_handle statement = testing_harness::parse_one("while (1) { break; }");
  // The loop takes its own break, so nothing is left over to reach the top.
  EXPECT_NO_THROW(eval_at_top(statement));
  // Stands for a jump that no loop took. It must be raised to frame 0 with its value and be
  // cleared, or the next evaluation would still find it.
  pending_jump = {true, 0, jump_break};
  testing_harness::raised_jump r = testing_harness::raised_by([] { eval_at_top(h_undefined); });
  EXPECT_TRUE(r.raised) << "no jump";
  EXPECT_EQ(r.frame, 0u);
  EXPECT_EQ(r.value, jump_break);
  EXPECT_FALSE(pending_jump.active);
}

// Returns only the record written to stdout; the journal text is read separately.
std::string report(value_handle thrown) {
  testing::internal::CaptureStdout();
  frame0_report(thrown);
  return testing::internal::GetCapturedStdout();
}

TEST_F(RequestRun, ErrorRecordsAndJournalTexts) {
  value_handle error = error_create(error_code_number, "2000", 4, "EVAL ERROR x", 12);
  // The code is "14" and "2000". The message is escaped, and "C" stands before a two-digit length,
  // 16, which counts each space as the three bytes of "%20".
  EXPECT_EQ(report(error), "S142000C16EVAL%20ERROR%20x");
  EXPECT_EQ(journal_text(), "\nEVAL ERROR x\n");
  journal_reset();
  // With this flag the journal gets the line with CODE and MESSAGE instead of the bare message,
  // while the record stays the same. It remains set for the cases below.
  g_errors.top_running = 1;
  EXPECT_EQ(report(error), "S142000C16EVAL%20ERROR%20x");
  EXPECT_EQ(journal_text(), "\nERROR: CODE=2000, MESSAGE='EVAL ERROR x'\n");
  journal_reset();
  // A thrown string has no code, so the code field is empty ("10") and the journal line leaves
  // CODE out. A value that is neither error nor string empties both fields.
  EXPECT_EQ(report(string_create("abc", 3)), "S1013abc");
  EXPECT_EQ(journal_text(), "\nERROR: MESSAGE='abc'\n");
  journal_reset();
  EXPECT_EQ(report(integer_create(5)), "S1010");
  EXPECT_EQ(journal_text(), "\nERROR: CODE=, MESSAGE=\n");
  journal_reset();
  EXPECT_EQ(report(jump_break), "S1010");
  journal_reset();
  value_handle uncoded = error_create(error_code_none, nullptr, 0, "m", 1);
  EXPECT_EQ(report(uncoded), "S1011m");
}

TEST_F(RequestRun, RecordThatDoesNotFitIsReportedAs1585) {
  // Each space grows to "%20", so the text would need 18000 bytes. The record then carries error
  // 1585 in place of the thrown value.
  std::string long_text(6000, ' ');
  g_errors.top_running = 1;
  std::string out = report(string_create(long_text.data(), static_cast<uint32_t>(long_text.size())));
  EXPECT_EQ(out.rfind("S141585", 0), 0u) << out.substr(0, 40);
  EXPECT_NE(journal_text().find("ERROR: CODE=1585, MESSAGE='EVAL ERROR 1585"), std::string::npos);
}

TEST_F(RequestRun, LongPlainMessageIsCutToItsField) {
  // These 5001 characters need no escaping, and the message is cut instead of replaced. "S111" is
  // the code "1", "44085" the length, and the whole record comes to 4094 bytes.
  std::string message = "E" + std::string(5000, 'x');
  value_handle error = error_create(error_code_number, "1", 1, message.data(), static_cast<uint32_t>(message.size()));
  std::string out = report(error);
  EXPECT_EQ(out.rfind("S111" "44085E", 0), 0u) << out.substr(0, 20);
  EXPECT_EQ(out.size(), 4u + 5u + 4085u);
}

}  // namespace

// The per-module records of the debugger and the parsers of the client's
// breakpoint texts.
#include <gtest/gtest.h>

#include <string>

#include "debugger/breakpoints.h"
#include "engine/errors.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// Gives the debugger three module names by index, one with a backslash. Past the end it returns an
// empty text, not null.
const char* listed_modules(uint32_t index) {
  static const char* const names[] = {"main.js", "lib\\b.js", "t.js"};
  return index < 3 ? names[index] : "";
}

// The records are global, one per module index, so they are reset on both sides of each test. The
// helpers turn them into short texts, such as "12=a ", for comparison.
class DebuggerBreakpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_harness::engine_reset();
    dbg_records_reset();
    set_module_name_lookup(listed_modules);
  }
  void TearDown() override {
    dbg_records_reset();
    set_module_name_lookup(nullptr);
  }
  // Passes the length explicitly; the parsers must stop there and not look for a terminator.
  void apply(uint32_t module, const std::string& text) {
    dbg_apply_breakpoint_text(module, text.data(), static_cast<uint32_t>(text.size()));
  }
  static std::string lines_of(const dbg_break_lines& r) {
    std::string out;
    for (uint32_t i = 0; i < r.count; i++) out += std::to_string(r.lines[i]) + " ";
    return out;
  }
  static std::string traces_of(const dbg_trace_points& r) {
    std::string out;
    // All trace texts share one block: offsets[i] is where the terminated text for lines[i]
    // starts.
    for (uint32_t i = 0; i < r.count; i++) out += std::to_string(r.lines[i]) + "=" + (r.texts + r.offsets[i]) + " ";
    return out;
  }
};

TEST_F(DebuggerBreakpoints, FetchTextSetsTracesLinesAndNoCondition) {
  // A full text has three parts: trace points up to "###", break lines up to "$$$", then
  // conditions. Here the last part is empty, so the condition count is 0.
  apply(2, "x12:a;\n###x5:9:$$$");
  const dbg_module_records& r = dbg_records[2];
  EXPECT_EQ(traces_of(r.trace_points), "12=a ");
  EXPECT_EQ(lines_of(r.break_lines), "5 9 ");
  EXPECT_EQ(r.conditions.count, 0u);
}

TEST_F(DebuggerBreakpoints, HashesAtTheStartEmptyTheTracePointsOnly) {
  apply(1, "x3:f;\n4:g;###x7:$$$x8:n > 1;");
  EXPECT_EQ(traces_of(dbg_records[1].trace_points), "3=f 4=g ");
  // An empty part before "###" replaces the trace points with nothing. Without "$$$" the other two
  // parts are not applied.
  apply(1, "###");
  EXPECT_EQ(dbg_records[1].trace_points.count, 0u);
  EXPECT_EQ(lines_of(dbg_records[1].break_lines), "7 ");  // no "$$$": kept
  EXPECT_EQ(dbg_records[1].conditions.count, 1u);
}

TEST_F(DebuggerBreakpoints, WithoutHashesTheRecordsStay) {
  apply(1, "x3:f;###x7:$$$");
  apply(1, "x9:g;x1:$$$");
  EXPECT_EQ(traces_of(dbg_records[1].trace_points), "3=f ");
  EXPECT_EQ(lines_of(dbg_records[1].break_lines), "7 ");
}

TEST_F(DebuggerBreakpoints, EntryWithoutItsColonOrSemicolonEndsTheList) {
  apply(0, "x1:a;\n2:b###");
  EXPECT_EQ(traces_of(dbg_records[0].trace_points), "1=a ");
  apply(0, "x1:a;\n2;b;###");
  EXPECT_EQ(traces_of(dbg_records[0].trace_points), "1=a ");
}

TEST_F(DebuggerBreakpoints, LineNumbersReadLikeAtoiIntoSixteenBits) {
  const char text[] = " 7x:70000:-1::12";
  dbg_break_lines record{0, nullptr};
  dbg_parse_break_lines(text, sizeof text - 1, &record);
  EXPECT_EQ(lines_of(record), "7 4464 65535 0 ");  // text after the last ':' is no line
  // Storing the local record in the global table lets the reset in TearDown reach its arrays.
  dbg_records[0].break_lines = record;
}

TEST_F(DebuggerBreakpoints, TextsAreReadWithinTheirLength) {
  const char text[] = "x4:f;\n###x5:6:$$$";
  apply(0, std::string(text, 8));  // "x4:f;\n##": no "###" within the length
  EXPECT_EQ(dbg_records[0].trace_points.count, 0u);
  dbg_trace_points record{0, nullptr, nullptr, nullptr};
  // Four bytes cover only "9:ab", so the entry is unfinished even though the literal goes on.
  dbg_parse_trace_points("9:abc;", 4, &record);  // the ';' lies past the length
  EXPECT_EQ(record.count, 0u);
  dbg_records[0].trace_points = record;
}

TEST_F(DebuggerBreakpoints, ConditionsParseOneStatementListEach) {
  apply(0, "###$$$x3:n > 1;\n4:m == 2; k;");
  const dbg_conditions& c = dbg_records[0].conditions;
  ASSERT_EQ(c.count, 2u);
  EXPECT_EQ(c.lines[0], 3);
  EXPECT_EQ(c.statements[0].count, 1);
  EXPECT_EQ(c.lines[1], 4);
  EXPECT_EQ(c.statements[1].count, 1);  // the entry ends at its ';'
}

TEST_F(DebuggerBreakpoints, ConditionThatDoesNotParseRaises) {
  // The condition is parsed while the text is applied, so a syntax error surfaces here and not
  // when the line is reached.
  EXPECT_THROW(apply(0, "###$$$x3:(a;"), script_jump);
}

TEST_F(DebuggerBreakpoints, TracePointOfAFunctionLiesWithinItsLines) {
  // The closing "###" is needed, or the trace points would not be taken. The search uses fn.module
  // to pick the records, then a line between first_line and last_line: 12 lies in 10 to 13, 20 in
  // 14 to 30, and neither in 1 to 9.
  apply(2, "x12:a;\n20:b;###");
  function_cell fn{};
  fn.module = 2;
  fn.first_line = 10;
  fn.last_line = 13;
  EXPECT_STREQ(dbg_find_trace_point(&fn), "a");
  fn.first_line = 14;
  fn.last_line = 30;
  EXPECT_STREQ(dbg_find_trace_point(&fn), "b");
  fn.first_line = 1;
  fn.last_line = 9;
  EXPECT_EQ(dbg_find_trace_point(&fn), nullptr);
}

TEST_F(DebuggerBreakpoints, ModuleNamesMatchWithEitherSlash) {
  for (const char* name : {"lib/b.js", "lib\\b.js"})
    EXPECT_EQ(dbg_module_index(name, name + 8), 1) << name;
  // The name is given as a begin and end pointer. Four characters read "t.js" and match; five read
  // "t.jsx", which must not match by its prefix.
  const char* name = "t.jsx";
  EXPECT_EQ(dbg_module_index(name, name + 4), 2);
  EXPECT_EQ(dbg_module_index(name, name + 5), -1);
}

}  // namespace

// Helpers of the parser tests: a clean engine, a text parsed to tree text,
// and the error a text raises.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/reducer.h"
#include "engine/statement_parser.h"
#include "engine/tree_printer.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk_test {

// A text and what the parser makes of it (a tree, a token list or a message).
struct text_case {
  const char* text;
  const char* expected;
};

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zolk::store_reset();
    zolk::names_reset();
    zolk::variables_reset();
    zolk::parser_reset();
    zolk::journal_reset();
    zolk::frames_reset();
    zolk::frame_push(zolk::frame_type::try_);
    zolk::g_errors.parse_line = 1;
    zolk::step_table_fill(step_table_);
    zolk::g_store.step_table = step_table_;
  }
  void TearDown() override { zolk::g_store.step_table = nullptr; }

  // A writable copy of the text that lives as long as the test.
  char* writable(const std::string& text) {
    texts_.emplace_back(text.begin(), text.end());
    texts_.back().push_back('\0');
    return texts_.back().data();
  }

  // The statements of a module text, as tree texts joined by "; ".
  std::string tree(const std::string& text) {
    zolk::statement_list list;
    parse_into(text, &list);
    std::string out;
    for (int32_t i = 0; i < list.count; i++) {
      if (i) out += "; ";
      out += zolk::tree_text(list.items[i]);
    }
    zolk::statement_list_free(&list);
    return out;
  }

  // The only statement of a module text.
  zolk::value_handle statement(const std::string& text) {
    zolk::statement_list list;
    parse_into(text, &list);
    EXPECT_EQ(list.count, 1) << text;
    zolk::value_handle h = list.count > 0 ? list.items[0] : zolk::h_undefined;
    zolk::statement_list_free(&list);
    return h;
  }

  // The items of an expression list, as tree texts joined by ", ".
  std::string list(const std::string& text, uint32_t max = 256) {
    char* t = writable(text);
    zolk::g_errors.parse_line = 1;
    zolk::parser_begin_text(t);
    std::vector<zolk::value_handle> items(max);
    uint32_t n = 0;
    zolk::parse_expression_list(t, items.data(), max, &n, 0);
    std::string out;
    for (uint32_t i = 0; i < n; i++) {
      if (i) out += ", ";
      out += zolk::tree_text(items[i]);
    }
    return out;
  }

  // "PARSE 1125 フォーマット不正 '...'" for the error the call raises, or
  // "no error".
  template <typename F>
  std::string error_of(F parse) {
    try {
      parse();
    } catch (const zolk::script_jump& jump) {
      if (jump.value == zolk::h_undefined) return "no message";
      const char* message = zolk::error_message_of(jump.value, nullptr);
      return error_summary(message);
    }
    return "no error";
  }

  std::string error(const std::string& text) {
    return error_of([&] { tree(text); });
  }

  static std::string error_summary(const char* message) {
    std::string m = message;
    std::string kind = m.compare(0, 5, "PARSE") == 0 ? "PARSE" : "EVAL";
    size_t code_at = m.find("ERROR ") + 6;
    size_t code_end = m.find(' ', code_at);
    size_t body = m.find(" : ");
    return kind + " " + m.substr(code_at, code_end - code_at) + " " + m.substr(body + 3);
  }

 private:
  void parse_into(const std::string& text, zolk::statement_list* list) {
    zolk::statement_list_init(list, storage_, 64);
    zolk::g_errors.parse_line = 1;
    zolk::parse_statement_list(writable(text), list, 1, 0);
  }

  uint8_t step_table_[zolk::step_table_size];
  uint32_t storage_[64];
  std::vector<std::vector<char>> texts_;
};

// "a+a+...+a" with n operands named by prefix and index when numbered.
inline std::string chain_text(uint32_t n, const char* op, bool numbered) {
  std::string s;
  for (uint32_t i = 0; i < n; i++) {
    if (i) s += op;
    s += numbered ? "n" + std::to_string(i) : "a";
  }
  return s;
}

}  // namespace zolk_test

// The module_list: slots, the file limit, names for messages and the module
// name rule of request records.
#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/value_store.h"
#include "host/module_list.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

class ModuleList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame is pushed after frames_reset, which would otherwise drop it again.
    store_reset();
    frames_reset();
    frame_push(frame_type::try_);
    module_list_reset();
  }
  void TearDown() override {
    // Also empties the list after a test, so that no borrowed name pointer is carried into the
    // next one.
    module_list_reset();
    frames_reset();
  }
};

TEST_F(ModuleList, NamesAreCopiedBorrowedAndNamedForMessages) {
  std::string temporary = "lib/a.js";
  // Only the first 3 characters are taken, which gives "lib". Changing the string afterwards shows
  // that the list holds a copy.
  ASSERT_TRUE(module_list_add(temporary.data(), 3, module_type_unset));
  temporary = "changed";
  static const char argument[] = "cmd.js";
  ASSERT_TRUE(module_list_add_borrowed(argument));
  EXPECT_STREQ(module_list_name(0), "lib");
  // Compares pointers, not text: a borrowed name is stored as the caller's own address, so it has
  // to outlive the list entry.
  EXPECT_EQ(module_list_name(1), argument);
  EXPECT_STREQ(module_list_name(2), "");
  EXPECT_STREQ(module_list_name(500), "");
}

TEST_F(ModuleList, HoldsMainScriptAfter127Files) {
  // Files fill slots 0 to 126. The next one is refused by both ways of adding, yet slot 127 is
  // still free for the main script.
  for (int i = 0; i < 127; i++) ASSERT_TRUE(module_list_add_borrowed("m.js")) << i;
  EXPECT_FALSE(module_list_add_borrowed("x.js"));
  EXPECT_FALSE(module_list_add("x.js", 4, module_type_js));
  EXPECT_EQ(module_list_add_main_script(), 127u);
  EXPECT_STREQ(module_list_name(127), "MainScript");
}

TEST_F(ModuleList, MainScriptTakesTheSlotAfterTheLastFile) {
  module_list_add_borrowed("a.js");
  EXPECT_EQ(module_list_add_main_script(), 1u);
}

// For a refused name, type and stored are not compared.
struct RecordCase {
  const char* name;
  uint32_t code;  // 0: accepted
  uint8_t type;
  const char* stored;
};

TEST_F(ModuleList, RecordNameRule) {
  // The extension counts in either case and only after the last slash, so dir.js/noext has none.
  // Accepted names get their slashes turned into backslashes.
  const RecordCase cases[] = {
      {"lib/a.JS", 0, module_type_js, "lib\\a.JS"},
      {"a.jo", 0, module_type_jo, "a.jo"},
      {"a.JO", 0, module_type_jo, "a.JO"},
      {"b.json", 0, module_type_js, "b.json"},
      {"dir.x/a.js", 0, module_type_js, "dir.x\\a.js"},
      {"a.txt", 1170, 0, nullptr},
      {"a.jx", 1175, 0, nullptr},
      {"a.j", 1175, 0, nullptr},
      {"noext", 1170, 0, nullptr},
      {"dir.js/noext", 1170, 0, nullptr},
      {"..a.js", 0, module_type_js, "..a.js"},
  };
  for (const RecordCase& c : cases) {
    // A copy, because module_record_type rewrites the name in place.
    std::string name = c.name;
    uint8_t type = 0;
    testing_harness::raised_jump r = testing_harness::raised_by(
        [&] { type = module_record_type(&name[0], static_cast<uint32_t>(name.size())); });
    if (r.raised) {
      EXPECT_EQ(r.code, std::to_string(c.code)) << c.name;
      EXPECT_NE(r.message.find("モジュール名不正 '"), std::string::npos);
      continue;
    }
    // Reached only when nothing was raised, so a row with a code fails here.
    EXPECT_EQ(c.code, 0u) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    if (c.stored) {
      EXPECT_EQ(name, c.stored);
    }
  }
}

TEST_F(ModuleList, RecordNameIsReadByLength) {
  // Neither array is zero-terminated, so the length alone ends the name. Reading one byte too far
  // in the second would find a valid a.jo.
  char name[] = {'a', '.', 'j', 's', 'X', 'Y'};
  EXPECT_EQ(module_record_type(name, 4), module_type_js);
  char cut[] = {'a', '.', 'j', 'o'};
  testing_harness::raised_jump r = testing_harness::raised_by([&] { module_record_type(cut, 3); });
  EXPECT_TRUE(r.raised) << "a.j accepted";
  EXPECT_EQ(r.code, "1175");
}

}  // namespace

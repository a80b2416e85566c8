// Loading source modules: the module file reader, its buffer and the loading
// pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/errors.h"
#include "engine/value_store.h"
#include "host/modules.h"
#include "host/startup_config.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// Runs the module reader against real files in a temporary directory. Each test starts from reset
// engine, settings and module list, points module_dir at that directory and shares one buffer and
// one statement list between its loads. The buffer starts on the fixed storage array and the list
// on the fixed items array, so a test can see when either outgrows it.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_harness::engine_reset();
    settings_reset();
    module_list_reset();
    // mkdtemp writes the final name over the six X characters, so the pattern has to be a writable
    // array and not a literal.
    char pattern[] = "/tmp/zolk_modules_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::snprintf(g_settings.module_dir, sizeof g_settings.module_dir, "%s", dir.c_str());
    file_buffer_init(&buffer, storage, sizeof storage);
    statement_list_init(&list, items, 512);
  }
  void TearDown() override {
    // rmdir takes only empty directories, so the files go first, then lib, then the directory
    // itself. Tests that made no lib let that rmdir fail unnoticed.
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir((dir + "/lib").c_str());
    rmdir(dir.c_str());
    statement_list_free(&list);
    file_buffer_free(&buffer);
    settings_reset();
    module_list_reset();
  }
  // Creates no directories, so a test makes lib before writing into it. The temporary stream
  // closes at the end of its statement, which puts the text on disk before a load opens the file.
  void write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    files.push_back(path);
  }
  std::string load_error(const char* name) {
    return testing_harness::raised_by([&] { module_load_file(name, &buffer, &list); }).message;
  }
  std::string dir;
  std::vector<std::string> files;
  char storage[file_buffer_initial];
  file_buffer buffer;
  uint32_t items[512];
  statement_list list;
};

TEST_F(Modules, LoadingPassAppendsStatementsInOrderWithModuleNumbers) {
  mkdir((dir + "/lib").c_str(), 0755);
  write("a.js", "x = 1; // one\ny = 2;\n");
  write("lib/b.js", "/* two */ z = 3;\n");
  module_list_add_borrowed("a.js");
  // The list accepts a backslash as separator, and the load still finds lib/b.js on disk.
  module_list_add_borrowed("lib\\b.js");
  module_loading_pass(&buffer, &list);
  ASSERT_EQ(list.count, 3);
  // The low seven bits of step hold the module number: the two statements of a.js carry 0 and the
  // one of lib/b.js carries 1.
  EXPECT_EQ(cell_as<op_node>(list.items[0])->step & 0x7F, 0);
  EXPECT_EQ(cell_as<op_node>(list.items[2])->step & 0x7F, 1);
  EXPECT_EQ(g_store.module_index, 2);
  EXPECT_EQ(buffer.heap, 0u);
}

TEST_F(Modules, LargeFileMovesTheBufferToTheHeap) {
  // One line is 14 bytes, so the text stops at 2858 lines or 40012 bytes. That gives a capacity of
  // 40032 and also takes the list well past its 512 starting items.
  std::string text;
  while (text.size() < 40000) text += "v = 12345678;\n";
  write("big.js", text);
  module_load_file("big.js", &buffer, &list);
  EXPECT_EQ(buffer.heap, 1u);
  EXPECT_EQ(buffer.capacity, text.size() + 20);
  EXPECT_EQ(list.count, static_cast<int32_t>(text.size() / 14));
}

TEST_F(Modules, FilesThatCannotBeReadRaise1165WithThePath) {
  mkdir((dir + "/lib").c_str(), 0755);
  std::string shown = dir;
  // The message shows the path with backslashes, so the expected text is turned the same way.
  for (char& c : shown)
    if (c == '/') c = '\\';
  EXPECT_NE(load_error("missing.js").find("PARSE ERROR 1165"), std::string::npos);
  EXPECT_NE(load_error("lib/none.js").find("ファイルオープン不正 '" + shown + "\\lib\\none.js'"), std::string::npos);
  // A directory exists under this name but has no text to read, and it gets the same error as a
  // missing file.
  EXPECT_NE(load_error("lib").find("PARSE ERROR 1165"), std::string::npos);
  std::string long_name(600, 'n');
  EXPECT_NE(load_error(long_name.c_str()).find("PARSE ERROR 1165"), std::string::npos);
}

TEST_F(Modules, ParseErrorNamesTheModuleBeingLoaded) {
  write("good.js", "a = 1;\n");
  // The comment is left open in the second module, so a module number still standing at the first
  // would put good.js in the message.
  write("bad.js", "\n\nb = 2; /* open\n");
  module_list_add_borrowed("good.js");
  module_list_add_borrowed("bad.js");
  set_module_name_lookup(module_list_name);
  testing_harness::raised_jump r = testing_harness::raised_by([&] { module_loading_pass(&buffer, &list); });
  EXPECT_TRUE(r.raised) << "no error";
  EXPECT_NE(r.message.find("(bad.js:"), std::string::npos);
  // The fixture does not restore the lookup, so the test takes it out itself.
  set_module_name_lookup(nullptr);
}

}  // namespace

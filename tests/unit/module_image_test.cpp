// Compiled module images: the decompression rules, images of real modules
// loaded in place of their sources, and one corrupt image per check.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/text.h"
#include "engine/tree_printer.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/module_image.h"
#include "host/startup.h"
#include "tests/image_builder/image_builder.h"

using namespace zolk;
namespace ib = zolk::image_builder;

namespace {

using bytes = std::vector<uint8_t>;

// ---- decompression -------------------------------------------------------------

// Header: Z=0xF0 A=0xF1 B=0xF2 C=0xF3, m=2, n=3; codes 0xC0 0xC1 0xC2 with
// values 0x11 0x22 0x33; header counts 3 and 6 (code 0xC2 takes an inline count).
bytes coded(std::initializer_list<uint8_t> body) {
  bytes out = {0xF0, 0xF1, 0xF2, 0xF3, 2, 3, 0xC0, 0xC1, 0xC2, 0x11, 0x22, 0x33, 3, 6};
  for (uint8_t b : body) out.push_back(b);
  return out;
}

std::string expand(const bytes& stored, uint32_t image_size) {
  std::vector<uint8_t> out(image_size + 1);
  try {
    uint32_t n = jo_decompress(stored.data(), static_cast<uint32_t>(stored.size()), out.data(), image_size);
    std::string text;
    for (uint32_t i = 0; i < n; i++) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", out[i]);
      text += hex;
    }
    return text;
  } catch (const script_jump& j) {
    return error_message_of(j.value, nullptr);
  }
}

class Decompress : public ::testing::Test {
 protected:
  void SetUp() override {
    startup_engine_reset();
    frame_push(frame_type::try_);
  }
};

TEST_F(Decompress, RulesInOrder) {
  struct Case {
    bytes stored;
    uint32_t size;
    const char* expected;
  } cases[] = {
      {coded({0x00, 0x41}), 2, "0041"},
      {coded({0xF1, 0xF1}), 1, "f1"},                  // AA: one A
      {coded({0xF1, 0x41}), 3, "000041"},              // A then another byte: two zeros, then it
      {coded({0xF1}), 2, "0000"},                      // A as the last byte
      {coded({0xF2, 0xF2, 0xF2}), 4, "f2000000"},      // BB, then B alone
      {coded({0xF3, 0xF3, 0xF3}), 5, "f300000000"},    // CC, then C alone
      {coded({0xF0, 0x00}), 1, "f0"},                  // Z 0: Z itself
      {coded({0xF0, 0x07}), 7, "00000000000000"},      // Z 7: seven zeros
      {coded({0xC0}), 4, "11000000"},                  // header count 3: value, three zeros
      {coded({0xC1}), 4, "00000022"},                  // header count 6: three zeros, value
      {coded({0xC2, 0x02}), 3, "330000"},              // inline count 2
      {coded({0xC2, 0x06}), 4, "00000033"},            // inline count 6
      {coded({0xC2, 0xFE}), 1, "c2"},                  // inline 254: the code byte itself
      {coded({0x11, 0x22, 0x33}), 3, "112233"},        // values are no codes
      {coded({}), 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.stored, c.size), c.expected) << c.expected;
}

TEST_F(Decompress, CodesAreFoundOnlyAmongTheCodes) {
  // n = 2 codes 0xC0 0x00: the list ends at the 0, so 0xC1 (a value byte
  // beyond it) and every byte after a 0 code are plain bytes.
  bytes stored = {0xF0, 0xF1, 0xF2, 0xF3, 0, 2, 0xC0, 0x00, 0xC1, 0x55, 0xC1, 0x55};
  EXPECT_EQ(expand(stored, 2), "c155");
  bytes header_only = {0xF0, 0xF1, 0xF2, 0xF3, 2, 2, 0xC0, 0xC1, 0x11, 0x22, 3, 6, 0xC0, 0xC1};
  EXPECT_EQ(expand(header_only, 8), "1100000000000022");
}

TEST_F(Decompress, Refusals) {
  struct Case {
    bytes stored;
    uint32_t size;
    const char* expected;
  } cases[] = {
      {{0xF0, 0xF1, 0xF2}, 1, "EVAL ERROR 1425 (:0:0) : Bad module image(coding)"},
      {{0xF0, 0xF1, 0xF2, 0xF3, 1, 3, 0xC0, 0xC1}, 1, "EVAL ERROR 1425 (:0:0) : Bad module image(coding)"},
      {coded({0xF0}), 1, "EVAL ERROR 1425 (:0:0) : Bad module image(escape)"},
      {coded({0xC2}), 1, "EVAL ERROR 1425 (:0:0) : Bad module image(escape)"},
      {coded({0xF0, 0x09}), 8, "EVAL ERROR 1425 (:0:0) : Bad module image(overrun)"},
      {coded({0x41, 0x41}), 1, "EVAL ERROR 1425 (:0:0) : Bad module image(overrun)"},
      {coded({0xC1}), 3, "EVAL ERROR 1425 (:0:0) : Bad module image(overrun)"},
      {coded({0x41}), 2, "EVAL ERROR 1425 (:0:0) : Bad module image(short)"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.stored, c.size), c.expected) << c.expected;
}

// ---- images of real modules ----------------------------------------------------

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every .js module of the end-to-end cases.
std::vector<std::string> case_modules() {
  std::vector<std::string> paths;
  DIR* cases = opendir(ZOLK_CASES_DIR);
  if (cases == nullptr) return paths;
  while (dirent* c = readdir(cases)) {
    if (c->d_name[0] == '.') continue;
    std::string dir = std::string(ZOLK_CASES_DIR) + "/" + c->d_name;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* f = readdir(d)) {
        std::string name = f->d_name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0) paths.push_back(dir + "/" + name);
      }
      closedir(d);
    }
  }
  closedir(cases);
  std::sort(paths.begin(), paths.end());
  return paths;
}

void fresh_engine() {
  startup_engine_reset();
  startup_finish();
  journal_reset();
  frame_push(frame_type::try_);
}

std::vector<std::string> trees_of(const statement_list& list) {
  std::vector<std::string> trees;
  for (int32_t i = 0; i < list.count; i++) trees.push_back(tree_text(list.items[i]));
  return trees;
}

// The trees of a source parsed as module `module` (after `before`, parsed as
// module 0, when given); empty when it does not parse.
bool source_trees(const std::string& source, std::vector<std::string>* trees) {
  fresh_engine();
  std::vector<char> text(source.begin(), source.end());
  text.push_back('\0');
  uint32_t storage[512];
  statement_list list;
  statement_list_init(&list, storage, 512);
  try {
    g_errors.parse_line = 1;
    strip_comments(text.data());
    parse_statement_list(text.data(), &list, 1, 0);
  } catch (const script_jump&) {
    statement_list_free(&list);
    return false;
  }
  *trees = trees_of(list);
  statement_list_free(&list);
  return true;
}

struct loaded {
  std::string error;  // the message of a refusal, else empty
  std::vector<std::string> trees;
  std::vector<value_handle> statements;
};

// Loads the file as module 1 after `before` (a source text parsed as module
// 0, or nothing), in a fresh engine.
loaded load(const bytes& file, const std::string& before = "") {
  fresh_engine();
  uint32_t storage[512];
  statement_list list;
  statement_list_init(&list, storage, 512);
  loaded result;
  try {
    if (!before.empty()) {
      std::vector<char> text(before.begin(), before.end());
      text.push_back('\0');
      parse_statement_list(text.data(), &list, 1, 0);
    }
    int32_t first = list.count;
    g_store.module_index = 1;
    store_start_fresh_area_and_page();
    jo_load(file.data(), static_cast<uint32_t>(file.size()), &list);
    for (int32_t i = first; i < list.count; i++) {
      result.trees.push_back(tree_text(list.items[i]));
      result.statements.push_back(list.items[i]);
    }
  } catch (const script_jump& j) {
    result.error = error_message_of(j.value, nullptr);
  }
  statement_list_free(&list);
  return result;
}

bytes plain_file(const ib::image& im) { return ib::file_of(ib::stream_of(im)); }
bytes compressed_file(const ib::image& im) {
  bytes stream = ib::stream_of(im);
  return ib::file_of(stream, ib::compress(stream, ib::coding_for(stream)));
}

TEST(ModuleImage, CaseModulesLoadAsTheirSourcesParse) {
  std::vector<std::string> paths = case_modules();
  ASSERT_GT(paths.size(), 50u);
  int loaded_count = 0;
  for (const std::string& path : paths) {
    std::string source = read_file(path);
    std::vector<std::string> expected;
    if (!source_trees(source, &expected)) continue;
    ib::image im = ib::build(source);
    const bytes files[] = {plain_file(im), compressed_file(im)};
    for (const bytes& file : files) {
      const char* form = &file == &files[0] ? " (plain)" : " (compressed)";
      loaded first = load(file);
      EXPECT_EQ(first.error, "") << path << form;
      EXPECT_EQ(first.trees, expected) << path << form;
      loaded after = load(file, "var before = [1, 'two', {three: 3}]; function f(a) { return a + before; }");
      EXPECT_EQ(after.error, "") << path << form;
      EXPECT_EQ(after.trees, expected) << path << form;
      for (value_handle s : after.statements) EXPECT_EQ(cell_as<op_node>(s)->step & 0x7F, 1) << path << form;
    }
    loaded_count++;
  }
  EXPECT_GT(loaded_count, 50);
}

}  // namespace

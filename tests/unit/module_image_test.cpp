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
#include "engine/opcodes.h"
#include "engine/parser.h"
#include "engine/text.h"
#include "engine/tree_printer.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/module_image.h"
#include "host/module_image_check.h"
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
  // The fixed part lays out the order that every stream here follows: four escape bytes, m, n,
  // then n codes, n values and m header counts. That makes 6 + 2*3 + 2 = 14 bytes before the body.
  // The first m codes own a header count, so 0xC0 and 0xC1 stand alone in a body while 0xC2 needs
  // a byte after it.
  bytes out = {0xF0, 0xF1, 0xF2, 0xF3, 2, 3, 0xC0, 0xC1, 0xC2, 0x11, 0x22, 0x33, 3, 6};
  for (uint8_t b : body) out.push_back(b);
  return out;
}

// Gives the expanded bytes as lowercase hex or, when the stream is refused, the message of the
// raised error. One string for both outcomes lets a table row or the reference expansion be
// compared without knowing in advance which of the two applies.
std::string expand(const bytes& stored, uint32_t image_size) {
  // The decompressor is handed image_size as the limit but gets a buffer longer by
  // jo_buffer_spare. The spare bytes are never part of the result, as only the n returned bytes
  // are printed.
  std::vector<uint8_t> out(image_size + jo_buffer_spare);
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

// size is the image size the stream is told to fill, which need not match what it expands to.
// expected is either hex text or a whole refusal message.
struct expansion_case {
  bytes stored;
  uint32_t size;
  const char* expected;
};

// Taking the array by reference lets N be deduced, so a row can be added without touching a count.
// The expected text is printed on failure because it is what tells the rows apart.
template <size_t N>
void expect_expansions(const expansion_case (&cases)[N]) {
  for (const expansion_case& c : cases) EXPECT_EQ(expand(c.stored, c.size), c.expected) << c.expected;
}

class Decompress : public ::testing::Test {
 protected:
  void SetUp() override { ib::fresh_engine(); }
};

TEST_F(Decompress, RulesInOrder) {
  // A count below 5 puts the zeros after the value and a count of 5 or more puts count - 3 zeros
  // before it. So count 3 with value 0x11 gives 11 00 00 00, and count 6 with value 0x22 gives 00
  // 00 00 22. Each size is the exact length of the result, since a longer or shorter one is
  // refused.
  const expansion_case cases[] = {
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
  expect_expansions(cases);
}

TEST_F(Decompress, CodesAreFoundOnlyAmongTheCodes) {
  // n = 2 codes 0xC0 0x00: the list ends at the 0, so 0xC1 (a value byte
  // beyond it) and every byte after a 0 code are plain bytes.
  bytes stored = {0xF0, 0xF1, 0xF2, 0xF3, 0, 2, 0xC0, 0x00, 0xC1, 0x55, 0xC1, 0x55};
  // With m = 0 and n = 2 the header takes 6 + 4 = 10 bytes, so the body is just the last two, 0xC1
  // 0x55. Both must come out unchanged.
  EXPECT_EQ(expand(stored, 2), "c155");
  // Here m equals n, so both codes have header counts and neither takes a byte from the body. The
  // two body bytes expand to 11 00 00 00 and 00 00 00 22, eight bytes in all.
  bytes header_only = {0xF0, 0xF1, 0xF2, 0xF3, 2, 2, 0xC0, 0xC1, 0x11, 0x22, 3, 6, 0xC0, 0xC1};
  EXPECT_EQ(expand(header_only, 8), "1100000000000022");
}

TEST_F(Decompress, Refusals) {
  // The two coding rows fail on the header alone: three bytes are fewer than the fixed six, and m
  // = 1 with n = 3 needs 6 + 6 + 1 = 13 bytes where 8 are given. The escape rows end right after a
  // byte that needs a follower. The overrun rows expand past the size by one byte, and the short
  // row stops one byte before it.
  const expansion_case cases[] = {
      {{0xF0, 0xF1, 0xF2}, 1, "EVAL ERROR 1425 (:0:0) : Bad module image(coding)"},
      {{0xF0, 0xF1, 0xF2, 0xF3, 1, 3, 0xC0, 0xC1}, 1, "EVAL ERROR 1425 (:0:0) : Bad module image(coding)"},
      {coded({0xF0}), 1, "EVAL ERROR 1425 (:0:0) : Bad module image(escape)"},
      {coded({0xC2}), 1, "EVAL ERROR 1425 (:0:0) : Bad module image(escape)"},
      {coded({0xF0, 0x09}), 8, "EVAL ERROR 1425 (:0:0) : Bad module image(overrun)"},
      {coded({0x41, 0x41}), 1, "EVAL ERROR 1425 (:0:0) : Bad module image(overrun)"},
      {coded({0xC1}), 3, "EVAL ERROR 1425 (:0:0) : Bad module image(overrun)"},
      {coded({0x41}), 2, "EVAL ERROR 1425 (:0:0) : Bad module image(short)"},
  };
  expect_expansions(cases);
}

// The expansion rules written out plainly, byte by byte: what the
// decompressor must give for every input, bytes or refusal.
std::string reference_expand(const bytes& s, uint32_t image_size) {
  // Builds the same full message that expand returns for a refusal, so the two functions can be
  // compared as strings.
  auto refuse = [](const char* word) { return std::string("EVAL ERROR 1425 (:0:0) : Bad module image(") + word + ")"; };
  if (s.size() < 6) return refuse("coding");
  // The header length depends on m and n, so both can be read only once six bytes are known to
  // exist. The tables are then checked as a whole, which keeps every later index into s within
  // bounds.
  uint32_t m = s[4], n = s[5];
  if (6 + 2 * n + m > s.size()) return refuse("coding");
  int role[256] = {};  // 0 plain, 1-3 A B C, 4 Z, 5 code
  int index[256] = {};
  // Only codes before the first 0 in the list count. The full n still fixes where the values, the
  // counts and the body start, so a shortened list moves nothing.
  uint32_t listed = 0;
  while (listed < n && s[6 + listed] != 0) listed++;
  // Going from the last code to the first lets the earliest entry win when a code is listed twice:
  // for 0xC1 0xC1 the index ends as 0, and with it the value and count of the first entry.
  for (uint32_t i = listed; i-- > 0;) {
    role[s[6 + i]] = 5;
    index[s[6 + i]] = static_cast<int>(i);
  }
  // The order of these assignments decides what a byte means when roles coincide. Z overrides a
  // code, then C, B and A each override what was set before, so with A equal to Z the byte acts as
  // A. Reordering them would change the result for the drawn streams whose escapes coincide.
  role[s[0]] = 4;
  for (int r = 3; r >= 1; r--) role[s[r]] = r;
  // A zero byte is plain whatever the header says, even if one of its escape bytes is 0.
  role[0] = 0;
  std::vector<uint8_t> out;
  size_t p = 6 + 2 * n + m;
  // Refuses instead of growing past image_size. The false travels through zeros and fits to the
  // check at the end of the loop, where it becomes an overrun.
  auto put = [&](uint8_t b) {
    if (out.size() == image_size) return false;
    out.push_back(b);
    return true;
  };
  auto zeros = [&](uint32_t k) {
    for (uint32_t i = 0; i < k; i++)
      if (!put(0)) return false;
    return true;
  };
  while (p < s.size()) {
    uint8_t b = s[p++];
    bool fits = true;
    if (role[b] == 0) {
      fits = put(b);
    } else if (role[b] <= 3) {
      // A doubled escape stands for one such byte and uses up both. Otherwise only the escape
      // itself is consumed, and the next byte is read afresh with its own role.
      if (p < s.size() && s[p] == b) {
        p++;
        fits = put(b);
      } else {
        // The role number doubles as the run length less one: A gives 2 zeros, B gives 3 and C
        // gives 4.
        fits = zeros(static_cast<uint32_t>(role[b]) + 1);
      }
    } else {
      uint32_t i = static_cast<uint32_t>(index[b]);
      // Z and the codes from index m on need one more byte from the body. A code with a header
      // count may be the last byte of the stream, so it is left out of this test.
      if (p == s.size() && (role[b] == 4 || i >= m)) return refuse("escape");
      if (role[b] == 4) {
        uint8_t k = s[p++];
        // Z followed by 0 is the only way to write the Z byte itself; any other follower is a
        // plain number of zeros, up to 255.
        fits = k == 0 ? put(b) : zeros(k);
      } else {
        // The header counts start after both tables, at 6 + 2n, and the values after the codes, at
        // 6 + n. Reading an inline count also moves p past it, so that it is not taken for body
        // data.
        uint32_t c = i < m ? s[6 + 2 * n + i] : s[p++];
        uint8_t value = s[6 + n + i];
        // The 254 rule holds for inline counts only. A header count of 254 falls through to the
        // last branch and gives 251 zeros and then the value.
        if (i >= m && c == 254)
          fits = put(b);
        else if (c < 5)
          fits = put(value) && zeros(c);
        else
          fits = zeros(c - 3) && put(value);
      }
    }
    // Checked after each body byte, so a stream that first overruns and later ends inside an
    // escape is refused as an overrun.
    if (!fits) return refuse("overrun");
  }
  // The output cannot be longer than image_size at this point, because put stops there, so a
  // difference means too few bytes.
  if (out.size() != image_size) return refuse("short");
  std::string text;
  for (uint8_t b : out) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", b);
    text += hex;
  }
  return text;
}

// Coded streams drawn from a fixed sequence: headers of every shape, bodies
// heavy in escapes, codes and zeros, each at, under and over its size.
TEST_F(Decompress, AgreesWithThePlainRulesOnDrawnStreams) {
  // A constant start makes each run draw the same streams, so a failing round number can be
  // reproduced.
  uint64_t seed = 0x9E3779B97F4A7C15u;
  // A multiply-and-add generator that wraps at 64 bits. The low 33 bits are dropped because they
  // repeat with short periods. bound must not be 0, as it is the divisor.
  auto next = [&seed](uint32_t bound) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>((seed >> 33) % bound);
  };
  // The bytes that mean something to the header below, with zero listed twice so that it comes up
  // more often. 0x03, 0x07 and 0x09 serve as small counts when they follow a code or Z.
  const uint8_t pool[] = {0x00, 0x00, 0x41, 0x42, 0xF0, 0xF1, 0xF2, 0xF3, 0xC0, 0xC1, 0xC2, 0xFE, 0x03, 0x07, 0x09};
  int compared = 0;
  for (int round = 0; round < 3000; round++) {
    uint32_t m = next(3);
    // n is never below m, so each header count belongs to a code. Both may be 0, which leaves a
    // header of six bytes.
    uint32_t n = m + next(4);
    bytes s = {0xF0, 0xF1, 0xF2, 0xF3, static_cast<uint8_t>(m), static_cast<uint8_t>(n)};
    // Codes come from only four values, so repeated codes are common and test which entry wins. In
    // every seventh round the second code, if there is one, is a 0 that ends the list early.
    for (uint32_t i = 0; i < n; i++) s.push_back(round % 7 == 0 && i == 1 ? 0x00 : static_cast<uint8_t>(0xC0 + next(4)));
    for (uint32_t i = 0; i < n; i++) s.push_back(static_cast<uint8_t>(next(256)));
    for (uint32_t i = 0; i < m; i++) s.push_back(static_cast<uint8_t>(next(12)));
    if (round % 11 == 0) s[1] = s[0];  // escapes that coincide
    uint32_t body = next(round % 5 == 0 ? 300 : 40);
    for (uint32_t i = 0; i < body; i++)
      s.push_back(round % 3 == 0 ? static_cast<uint8_t>(next(256)) : pool[next(sizeof pool)]);
    // The drawn stream and its cuts, each at the size the rules give and around it.
    for (size_t cut : {s.size(), s.size() - 1, s.size() / 2, std::min(s.size(), size_t{7})}) {
      // Cutting keeps the front of the stream. A cut can therefore fall in the body, between a
      // code and its inline count, or inside the header tables, and both expansions must then name
      // the same refusal.
      bytes t(s.begin(), s.begin() + static_cast<long>(cut));
      std::string full = reference_expand(t, 1u << 20);
      uint32_t size = full.compare(0, 4, "EVAL") == 0 ? next(64) : static_cast<uint32_t>(full.size() / 2);
      // The size itself, its two neighbours and its half. At 0 the lower neighbour stays 0, since
      // an unsigned 0 - 1 would ask for a huge buffer.
      for (uint32_t at : {size, size + 1, size == 0 ? 0 : size - 1, size / 2}) {
        ASSERT_EQ(expand(t, at), reference_expand(t, at)) << "round " << round << " cut " << cut << " size " << at;
        compared++;
      }
    }
  }
  // Four cuts at four sizes make 16 comparisons a round, so this fails if a loop is changed to
  // skip some.
  EXPECT_EQ(compared, 3000 * 16);
}

// ---- images of real modules ----------------------------------------------------

std::string read_file(const std::string& path) {
  // Read in binary so that line ends reach the parser as they are stored. A file that cannot be
  // opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every .js module of the end-to-end cases.
std::vector<std::string> case_modules() {
  std::vector<std::string> paths;
  // A missing directory gives an empty list, which the test that loads these modules turns into a
  // failure by asking for more than 50 paths.
  DIR* cases = opendir(ZOLK_CASES_DIR);
  if (cases == nullptr) return paths;
  while (dirent* c = readdir(cases)) {
    if (c->d_name[0] == '.') continue;
    std::string dir = std::string(ZOLK_CASES_DIR) + "/" + c->d_name;
    // Opening also serves as the test for a directory: for an ordinary file it fails and the entry
    // is passed over.
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* f = readdir(d)) {
        std::string name = f->d_name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0) paths.push_back(dir + "/" + name);
      }
      closedir(d);
    }
  }
  closedir(cases);
  // readdir promises no order, so the paths are sorted to make runs and failure output repeatable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

using ib::fresh_engine;

// The trees of a source parsed as a module; false when it does not parse.
bool source_trees(const std::string& source, std::vector<std::string>* trees) {
  // The trees are kept as text because the handles mean something only in the engine that parsed
  // them, and the next load starts a fresh one. On a parse error *trees is left as it was.
  std::vector<uint32_t> statements;
  try {
    statements = ib::parse_module(source);
  } catch (const script_jump&) {
    return false;
  }
  trees->clear();
  for (uint32_t s : statements) trees->push_back(tree_text(s));
  return true;
}

// The handles in statements point into the engine of this load and are good only until the next
// fresh_engine, while error and trees can be compared at any time.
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
      // The parser gets a writable, zero-terminated buffer, so the constant text is copied and the
      // terminator added by hand.
      std::vector<char> text(before.begin(), before.end());
      text.push_back('\0');
      parse_statement_list(text.data(), &list, 1, 0);
    }
    // Remembers where the image's statements will begin, so that those of `before` stay out of the
    // result.
    int32_t first = list.count;
    // Set before jo_load so that the loaded nodes carry module 1; the case module test reads that
    // number back from each statement's step.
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
  // Reached after a refusal too, since the catch above ends the jump. The list must be freed
  // before its storage array goes out of scope.
  statement_list_free(&list);
  return result;
}

bytes plain_file(const ib::image& im) { return ib::file_of(ib::stream_of(im)); }
// The coding is chosen from the very stream it will compress, and the plain stream is passed along
// as well because the file states both its full and its stored size.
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
    // Some cases hold scripts that are meant not to parse; they have no trees to compare with. The
    // count at the end makes sure that this does not skip nearly everything.
    if (!source_trees(source, &expected)) continue;
    ib::image im = ib::build(source);
    const bytes files[] = {plain_file(im), compressed_file(im)};
    for (const bytes& file : files) {
      // The loop variable is a reference into files, so comparing addresses tells which of the two
      // forms is being loaded.
      const char* form = &file == &files[0] ? " (plain)" : " (compressed)";
      loaded first = load(file);
      EXPECT_EQ(first.error, "") << path << form;
      EXPECT_EQ(first.trees, expected) << path << form;
      // Loading behind another module means that names, cells and blocks are already in use, so
      // the image's own numbers no longer fit and have to be adjusted. The trees must come out the
      // same as for a first load.
      loaded after = load(file, "var before = [1, 'two', {three: 3}]; function f(a) { return a + before; }");
      EXPECT_EQ(after.error, "") << path << form;
      EXPECT_EQ(after.trees, expected) << path << form;
      // The low seven bits of step hold the module index, and load sets module 1 for the image.
      for (value_handle s : after.statements) EXPECT_EQ(cell_as<op_node>(s)->step & 0x7F, 1) << path << form;
    }
    loaded_count++;
  }
  EXPECT_GT(loaded_count, 50);
}


// ---- corrupt images ------------------------------------------------------------

namespace fixtures {

// Each statement supplies something the corrupt cases edit: a string, an integer, a float, two
// arrays, a hash, a throw and a RegExp with alternatives. The cases pick cells by kind and rank,
// so a change here can make them hit another cell or none.
constexpr const char* source =
    "var s = \"text\", n = 7, a = [1, 2.5, s], b = [3], h = {k: a, m: null};\n"
    "function f(x, y = 2) { var z = x + y; return z; }\n"
    "try { throw f(1); } catch (e) { s = e; } finally { a = 0; }\n"
    "switch (s) { case 1: a = 2; break; default: a = 3; }\n"
    "for (var i = 0; i < 3; i++) { h.m = /a(b)c|d/g; }\n";

// The reference points into the section vector, so it must not be kept across an insertion, an
// erasure or a move of sections.
ib::section& cells(ib::image& im) { return *ib::find(&im, jo_tag_cells); }
uint32_t cell_total(ib::image& im) { return static_cast<uint32_t>(cells(im).payload.size() / 16); }

// The image index of the n-th cell of a kind (with an opcode for nodes).
uint32_t nth_cell(ib::image& im, value_kind kind, uint32_t n = 0, int opcode = -1) {
  // Byte 0 of a cell holds the kind in its low four bits and byte 3 the opcode of a node. Cells
  // whose first byte is 0xFF are passed over. The returned index runs through the whole section,
  // so cell 44 of the second area is 256 + 44 = 300.
  const bytes& p = cells(im).payload;
  for (uint32_t i = 0; i < p.size() / 16; i++) {
    if (p[i * 16] == 0xFF || (p[i * 16] & 0x0F) != static_cast<uint8_t>(kind)) continue;
    if (opcode >= 0 && p[i * 16 + 3] != opcode) continue;
    // Only matching cells lower n, so n = 1 gives the second match.
    if (n-- == 0) return i;
  }
  ADD_FAILURE() << "no such cell";
  return 0;
}
// A cell is four words of four bytes: word 2 of cell 3 is at byte 3 * 16 + 2 * 4 = 56.
uint32_t word(ib::image& im, uint32_t cell, uint32_t w) { return ib::get_u32(cells(im).payload, cell * 16 + w * 4); }
void set_word(ib::image& im, uint32_t cell, uint32_t w, uint32_t v) { ib::set_u32(&cells(im).payload, cell * 16 + w * 4, v); }
void set_byte(ib::image& im, uint32_t cell, uint32_t b, uint8_t v) { cells(im).payload[cell * 16 + b] = v; }
// The kind goes into the top byte. A running cell index can be used as it is, because area times
// 256 plus cell has the same bits as the area shifted by 8 with the cell below it.
uint32_t handle(value_kind kind, uint32_t index) { return static_cast<uint32_t>(kind) << 24 | index; }

void move_section(ib::image& im, uint32_t tag, size_t to) {
  auto it = std::find_if(im.sections.begin(), im.sections.end(),
                         [&](const ib::section& s) { return static_cast<uint32_t>(s.tag) == tag; });
  // Copied before the erase, which makes the iterator invalid. `to` therefore counts positions in
  // the list with the section already taken out.
  ib::section s = *it;
  im.sections.erase(it);
  im.sections.insert(im.sections.begin() + static_cast<long>(to), s);
}
void duplicate_section(ib::image& im, uint32_t tag) {
  // A copy and not a reference, because the insertion may move the sections in memory.
  ib::section s = *ib::find(&im, tag);
  im.sections.insert(im.sections.begin() + 1, s);
}
// Adds a position list with a single entry. It goes in front of the last section so that it is
// read before the statements.
void add_list(ib::image& im, uint32_t tag, uint32_t value) {
  ib::section s{static_cast<int32_t>(tag), 1, {}};
  ib::put_u32(&s.payload, value);
  im.sections.insert(im.sections.end() - 1, s);
}
void rename(ib::image& im, uint32_t atom, const std::string& text) {
  // The texts come from the engine as ib::build left it, so no fresh engine may be started in
  // between. Rebuilding the whole section keeps its index and pool consistent, so that the changed
  // text is the only thing left to object to.
  std::vector<std::string> texts = ib::name_texts();
  texts[atom] = text;
  *ib::find(&im, jo_tag_names) = ib::names_section(texts);
}
// Per name the payload holds a 12-byte entry and, after all entries, an 8-byte index record. With
// 100 names the index starts at byte 1200, the pool size at 2000 and the pool at 2004.
ib::section& names(ib::image& im) { return *ib::find(&im, jo_tag_names); }
// Offset of the pool (after the count, the entries, the index and the size).
size_t pool_at(ib::image& im) { return size_t{names(im).count} * 20 + 4; }

}  // namespace fixtures

// word is the one in brackets in the expected message. image_edit changes sections before they are
// written out and file_edit changes the finished bytes; a null pointer skips that step.
// after_source loads the image behind another module, where names are renumbered instead of taken
// over.
struct corrupt_case {
  const char* word;
  void (*image_edit)(ib::image&);
  void (*file_edit)(bytes&);
  bool after_source;
};

// An edit has to pass the checks that come before the one it aims at. The ratio row, for example,
// claims 1025 bytes from 4 stored ones, one more than 256 times as many, and gets that word
// although 4 bytes are also too few for a coding header. The section row that drops 12 bytes
// lowers both size words too, or the file would count as truncated.
const corrupt_case corrupt_cases[] = {
    {"truncated", nullptr, [](bytes& f) { f.resize(7); }, false},
    {"truncated", nullptr, [](bytes& f) { f.pop_back(); }, false},
    {"ratio", nullptr, [](bytes& f) { f = {0x01, 0x04, 0, 0, 4, 0, 0, 0, 0xF0, 0xF1, 0xF2, 0xF3}; }, false},
    {"coding", nullptr, [](bytes& f) { f = {0x20, 0, 0, 0, 8, 0, 0, 0, 0xF0, 0xF1, 0xF2, 0xF3, 0, 9, 1, 2}; }, false},
    {"section", nullptr, [](bytes& f) { f.resize(f.size() - 12); ib::set_u32(&f, 0, ib::get_u32(f, 0) - 12); ib::set_u32(&f, 4, ib::get_u32(f, 0)); }, false},
    {"section", [](ib::image& im) { ib::find(&im, jo_tag_statements)->count += 5; }, nullptr, false},
    {"cells", [](ib::image& im) { fixtures::move_section(im, jo_tag_cells, 1); }, nullptr, false},
    {"cells", [](ib::image& im) { fixtures::duplicate_section(im, jo_tag_cells); }, nullptr, false},
    {"cells", [](ib::image& im) { fixtures::cells(im).count = 0x100; fixtures::cells(im).payload.resize(0x100 * 16); }, nullptr, false},
    {"arena", [](ib::image& im) { fixtures::duplicate_section(im, jo_tag_arena_words); }, nullptr, false},
    {"arena", [](ib::image& im) { im.sections.insert(im.sections.begin() + 1, ib::section{static_cast<int32_t>(jo_tag_block_blocks), 0, {}}); }, nullptr, false},
    {"arena", [](ib::image& im) { ib::find(&im, jo_tag_arena_words)->count = 0x400; }, nullptr, false},
    {"arena", [](ib::image& im) { auto& p = ib::find(&im, jo_tag_arena_words)->payload; ib::set_u32(&p, p.size() - 4, 1025); }, nullptr, false},
    {"names", [](ib::image& im) { fixtures::duplicate_section(im, jo_tag_names); fixtures::move_section(im, jo_tag_cells, 0); }, nullptr, false},
    {"names", [](ib::image& im) { im.sections.insert(im.sections.begin() + 2, ib::section{static_cast<int32_t>(jo_tag_globals), 0, {}}); }, nullptr, false},
    {"names", [](ib::image& im) { ib::set_u32(&fixtures::names(im).payload, 60 * 12 + 8, 0x7FFFFFFF); }, nullptr, false},
    {"names", [](ib::image& im) { fixtures::names(im).payload[fixtures::pool_at(im) + 60 * 0] = 0; }, nullptr, false},
    {"names", [](ib::image& im) { fixtures::names(im).payload[60 * 12 + 1] -= 1; }, nullptr, false},
    {"names", [](ib::image& im) { ib::set_u32(&fixtures::names(im).payload, 60 * 12 + 4, 0x01000001); }, nullptr, false},
    {"index", [](ib::image& im) { auto& p = fixtures::names(im).payload; size_t at = size_t{fixtures::names(im).count} * 12; std::swap_ranges(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at) + 8, p.begin() + static_cast<long>(at) + 8 * (fixtures::names(im).count - 1)); }, nullptr, false},
    {"index", [](ib::image& im) { auto& p = fixtures::names(im).payload; size_t at = size_t{fixtures::names(im).count} * 12; ib::set_u32(&p, at + 12, ib::get_u32(p, at + 4)); ib::set_u32(&p, at + 8, ib::get_u32(p, at)); }, nullptr, false},
    {"predefined", [](ib::image& im) { fixtures::rename(im, 5, "thiz"); }, nullptr, false},
    {"predefined", [](ib::image& im) { fixtures::rename(im, 32, "this"); }, nullptr, false},
    {"position", [](ib::image& im) { fixtures::add_list(im, jo_tag_cell_cells, 1u << 16); }, nullptr, false},
    {"position", [](ib::image& im) { fixtures::add_list(im, jo_tag_cell_cells, fixtures::cell_total(im) * 4); }, nullptr, false},
    {"position", [](ib::image& im) { fixtures::add_list(im, jo_tag_block_blocks, 1u << 10); }, nullptr, false},
    {"position", [](ib::image& im) { fixtures::add_list(im, jo_tag_block_atoms, 1023); }, nullptr, false},
    {"position", [](ib::image& im) { fixtures::add_list(im, jo_tag_block_atoms, 1u << 20); }, nullptr, false},
    {"atom", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, 123); fixtures::set_word(im, c, 1, 5000); fixtures::add_list(im, jo_tag_cell_atoms, c * 4 + 1); }, nullptr, true},
    {"atom", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, 123); fixtures::set_word(im, c, 1, 5000); }, nullptr, false},
    {"atom", [](ib::image& im) { auto& g = *ib::find(&im, jo_tag_globals); ib::set_u32(&g.payload, 0, 5000); }, nullptr, true},
    {"handle", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, 123); fixtures::set_word(im, c, 2, fixtures::handle(value_kind::string, fixtures::cell_total(im))); }, nullptr, false},
    {"handle", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, 123); fixtures::set_word(im, c, 2, fixtures::handle(value_kind::array, fixtures::nth_cell(im, value_kind::string))); }, nullptr, false},
    {"handle", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::string); fixtures::set_word(im, c, 1, 100u << 10); }, nullptr, false},
    {"handle", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, 123); fixtures::set_word(im, c, 2, fixtures::handle(value_kind::error, 0)); }, nullptr, false},
    {"order", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, 123); fixtures::set_word(im, c, 2, fixtures::handle(value_kind::op_node, c)); }, nullptr, false},
    {"kind", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::integer), 0, 0x15); }, nullptr, false},
    {"kind", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::float_), 1, 17); }, nullptr, false},
    {"zero", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::integer), 2, 1); }, nullptr, false},
    {"zero", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::hash), 1, 1); }, nullptr, false},
    {"zero", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::op_node, 0, op_throw_); fixtures::set_word(im, c, 2, 1); }, nullptr, false},
    {"text", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::string); fixtures::set_word(im, c, 3, fixtures::word(im, c, 2)); }, nullptr, false},
    {"text", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::string); fixtures::set_word(im, c, 3, fixtures::word(im, c, 3) - 1); }, nullptr, false},
    {"count", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::array); fixtures::set_word(im, c, 2, fixtures::word(im, c, 3) + 1); }, nullptr, false},
    {"opcode", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::op_node, 0, 123), 3, 99); }, nullptr, false},
    {"opcode", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::op_node, 0, op_throw_), 2, 2); }, nullptr, false},
    {"opcode", [](ib::image& im) { fixtures::set_byte(im, fixtures::nth_cell(im, value_kind::op_node, 0, op_throw_), 2, 0xFF); }, nullptr, false},
    {"statement", [](ib::image& im) { auto& s = *ib::find(&im, jo_tag_statements); ib::set_u32(&s.payload, 0, fixtures::handle(value_kind::string, fixtures::nth_cell(im, value_kind::string))); }, nullptr, false},
    {"statement", [](ib::image& im) { auto& s = *ib::find(&im, jo_tag_statements); ib::set_u32(&s.payload, 0, fixtures::handle(value_kind::op_node, fixtures::nth_cell(im, value_kind::string))); }, nullptr, false},
    {"holders", [](ib::image& im) { uint32_t c = fixtures::nth_cell(im, value_kind::string); fixtures::set_byte(im, c, 0, 0x09); }, nullptr, false},
    {"regexp", [](ib::image& im) {
       // The alternatives block of the RegExp literal: a count below 2.
       uint32_t c = 0;
       // Other nodes share this opcode, so they are tried in turn until one has a RegExp in word
       // 2.
       for (uint32_t n = 0;; n++) {
         c = fixtures::nth_cell(im, value_kind::op_node, n, 123);
         if (kind_of(fixtures::word(im, c, 2)) == value_kind::regexp) break;
       }
       // The low 20 bits of the handle give the block: the page from bit 10 up and the word within
       // the page below it.
       uint32_t b = fixtures::word(im, c, 2) & 0xFFFFF;
       auto& words = ib::find(&im, jo_tag_arena_words)->payload;
       // A page is 1024 words of four bytes, and the byte changed is the third of the block's
       // first word. For b = 0x405, page 1 and word 5, that is (1024 + 5) * 4 + 2 = 4118.
       words[((b >> 10) * 1024 + (b & 0x3FF)) * 4 + 2] = 1;
     }, nullptr, false},
    {"shared", [](ib::image& im) { uint32_t a = fixtures::nth_cell(im, value_kind::array); uint32_t b = fixtures::nth_cell(im, value_kind::array, 1); fixtures::set_word(im, b, 1, fixtures::word(im, a, 1)); }, nullptr, false},
};

// A hand-laid image of a chain of n nodes (! (! (... true))), the last the
// statement.
ib::image not_chain(uint32_t n) {
  std::vector<std::array<uint32_t, 4>> cells;
  std::vector<uint32_t> fixes;
  for (uint32_t i = 0; i < n; i++) {
    // The first node takes the constant true and each later one the node just before it. Operands
    // thus point to lower cells, as the order check demands; the corrupt case for it makes a node
    // its own operand.
    uint32_t operand = i == 0 ? h_true : fixtures::handle(value_kind::op_node, (i - 1) / 256 << 8 | (i - 1) % 256);
    cells.push_back({0x1D | 0x80u << 8 | 1u << 16 | static_cast<uint32_t>(op_not_) << 24, operand, 0, 0});
    // Each operand that is a cell handle is listed so the loader can adjust it: area in the high
    // half, word within the area in the low half. Node 257 is cell 1 of area 1, so its word 1 is
    // entry 1 << 16 | 5. The first node is left out because true is a constant and not a cell of
    // the image.
    if (i > 0) fixes.push_back((i / 256) << 16 | ((i % 256) * 4 + 1));
  }
  ib::image im;
  im.sections.push_back(ib::cells_section(cells));
  ib::section fix{static_cast<int32_t>(jo_tag_cell_cells), static_cast<uint32_t>(fixes.size()), {}};
  for (uint32_t p : fixes) ib::put_u32(&fix.payload, p);
  im.sections.push_back(fix);
  ib::section statements{static_cast<int32_t>(jo_tag_statements), 1, {}};
  // The outermost node is the last cell, n - 1, so n must be at least 1.
  ib::put_u32(&statements.payload, fixtures::handle(value_kind::op_node, (n - 1) / 256 << 8 | (n - 1) % 256));
  im.sections.push_back(statements);
  return im;
}

// The compressed streams of real modules, whole, cut and at the wrong
// sizes: long runs, the unchecked stretch and its end.
TEST(ModuleImage, CompressedCaseModulesExpandAsThePlainRulesSay) {
  int compared = 0;
  for (const std::string& path : case_modules()) {
    std::string source = read_file(path);
    std::vector<std::string> trees;
    // The limit is tested once per module and each module adds 16 comparisons, so the run stops
    // after 25 modules at exactly 400.
    if (!source_trees(source, &trees) || compared >= 400) continue;
    fresh_engine();
    bytes stream = ib::stream_of(ib::build(source));
    bytes coded = ib::compress(stream, ib::coding_for(stream));
    auto size = static_cast<uint32_t>(stream.size());
    // Short cuts take away the end of the last code, and the two-thirds cut stops in the middle.
    // Each is tried at the true size, one to either side and half of it, with the plain rules
    // deciding between bytes and refusal.
    for (size_t cut : {coded.size(), coded.size() - 1, coded.size() - 2, coded.size() * 2 / 3}) {
      bytes t(coded.begin(), coded.begin() + static_cast<long>(cut));
      for (uint32_t at : {size, size - 1, size + 1, size / 2}) {
        ASSERT_EQ(expand(t, at), reference_expand(t, at)) << path << " cut " << cut << " size " << at;
        compared++;
      }
    }
  }
  EXPECT_GT(compared, 200);
}

TEST(ModuleImage, TreesNestOnlySoDeep) {
  // A chain of limit + 1 nodes still loads and one more is refused, so the innermost node may lie
  // exactly image_tree_depth_limit levels below the statement. The refused chain is loaded behind
  // another module, so the limit is seen to hold there too.
  EXPECT_EQ(load(plain_file(not_chain(image_tree_depth_limit + 1))).error, "");
  EXPECT_EQ(load(plain_file(not_chain(image_tree_depth_limit + 2)), "x = 1;").error,
            "EVAL ERROR 1425 (:0:0) : Bad module image(depth)");
}

TEST(ModuleImage, FullLastAreaSendsTheNextCellToANewArea) {
  // 512 nodes fill two areas of 256 cells to the last one, and the statement sits in the final
  // cell.
  loaded result = load(plain_file(not_chain(512)), "x = 1;");
  ASSERT_EQ(result.error, "");
  // The area number is in bits 8 to 19 of a handle and the cell number in the low eight.
  uint32_t last_area = (result.statements[0] >> 8) & 0xFFF;
  value_handle h;
  cell_alloc(value_kind::integer, &h, 0);
  // The next cell must be cell 0 of the following area. If the loader left the last area marked as
  // having room, this allocation would land on a loaded node.
  EXPECT_EQ((h >> 8) & 0xFFF, last_area + 1);
  EXPECT_EQ(h & 0xFF, 0u);
}

TEST(ModuleImage, SectionsAndSizesThatLoadNothingOrAreSkipped) {
  std::vector<std::string> expected;
  ASSERT_TRUE(source_trees(fixtures::source, &expected));
  ib::image unknown = ib::build(fixtures::source);
  // The words are all ones, so reading them as a list or as tags would show. The statements come
  // after this section, so the trees match only if it is stepped over by its exact length.
  ib::section other{0x2000000, 3, {}};
  for (int i = 0; i < 3; i++) ib::put_u32(&other.payload, 0xFFFFFFFFu);
  unknown.sections.insert(unknown.sections.end() - 1, other);
  EXPECT_EQ(load(plain_file(unknown)).trees, expected);

  // A -1 tag alone in the last four bytes ends the image too.
  bytes stream = ib::stream_of(ib::build(fixtures::source));
  stream.resize(stream.size() - 4);
  EXPECT_EQ(load(ib::file_of(stream)).trees, expected);

  ib::image early = ib::build(fixtures::source);
  // The end tag now stands in front of the statements. Reading stops there without an error, and
  // no statement is loaded.
  early.sections.insert(early.sections.end() - 1, ib::section{-1, 0, {}});
  loaded ended = load(plain_file(early));
  EXPECT_EQ(ended.error, "");
  EXPECT_TRUE(ended.trees.empty());

  // The first file has both sizes 0 and the second an image size of all ones. Neither is refused
  // and neither adds a statement; the one in x = 1 is not in trees, as load counts from behind it.
  for (const bytes& file : {bytes{0, 0, 0, 0, 0, 0, 0, 0}, bytes{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 9, 9}}) {
    loaded nothing = load(file, "x = 1;");
    EXPECT_EQ(nothing.error, "");
    EXPECT_TRUE(nothing.trees.empty());
  }
}

TEST(ModuleImage, NamesOfALaterImageAreInternedAndRenumbered) {
  std::vector<std::string> texts;
  // Built only to leave the engine with its starting names, which name_texts then reads; the image
  // itself is not used.
  ib::build("");
  texts = ib::name_texts();
  texts.push_back("onlyHere");
  texts.push_back("value");  // a predefined name again: skipped by the index, not by the interning
  texts.pop_back();
  ib::image im;
  im.sections.push_back(ib::names_section(texts));
  fresh_engine();
  // The name `before` is interned first, so the image's atom numbers beyond the predefined ones
  // cannot all be kept.
  loaded result = load(plain_file(im), "var before = 1;");
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(result.trees.empty());
  uint32_t found = 0;
  // Each match adds 1. A sum of 0 would mean that the new name was lost, and more than 1 that it
  // was entered twice.
  for (uint32_t a = 0; a < name_count(); a++) found += std::string(atom_text(a)) == "onlyHere";
  EXPECT_EQ(found, 1u);
}

TEST(ModuleImage, FirstImageTakesTheNamesOverAndAnyTextForAtom32) {
  ib::image im = ib::build(fixtures::source);
  std::vector<std::string> texts = ib::name_texts();
  // Atom 32 may have any text not already taken: the corrupt cases show that calling it "this" is
  // refused, as is renaming atom 5.
  texts[32] = "spare name";
  *ib::find(&im, jo_tag_names) = ib::names_section(texts);
  loaded result = load(plain_file(im));
  EXPECT_EQ(result.error, "");
  // The table has exactly the image's names, so a first image replaces the names and does not add
  // to them.
  EXPECT_EQ(name_count(), texts.size());
  EXPECT_STREQ(atom_text(32), "spare name");
}

TEST(ModuleImage, EachCheckRefusesItsCorruptImage) {
  for (const corrupt_case& c : corrupt_cases) {
    // Built anew for each case, since the edits change the image in place and would otherwise pile
    // up.
    ib::image im = ib::build(fixtures::source);
    if (c.image_edit != nullptr) c.image_edit(im);
    bytes file = plain_file(im);
    if (c.file_edit != nullptr) c.file_edit(file);
    // Comparing the whole message means that a corrupt image caught by a different check fails the
    // test as well.
    loaded result = load(file, c.after_source ? "var other = 'x';" : "");
    EXPECT_EQ(result.error, std::string("EVAL ERROR 1425 (:0:0) : Bad module image(") + c.word + ")") << c.word;
  }
}

}  // namespace

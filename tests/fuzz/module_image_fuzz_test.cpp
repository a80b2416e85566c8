// Bounded mutation run of the module image loader: images of real modules,
// mutated with a fixed seed (plain and compressed), must either load, and
// then print every loaded tree, or be refused with a raised error; never
// crash (run under ASan and UBSan).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/tree_printer.h"
#include "engine/value_store.h"
#include "host/module_image.h"
#include "host/startup.h"
#include "tests/fuzz/fuzz_rng.h"
#include "tests/image_builder/image_builder.h"

using namespace zolk;
namespace ib = zolk::image_builder;
using zolk::fuzz::rng;

namespace {

using bytes = std::vector<uint8_t>;

// Damages module images and checks that jo_load either yields printable trees or refuses with an
// expected error number. The sources are built into streams once; each run copies one, mutates it
// before or after compression, wraps it as a file and passes it to load_and_walk, which starts
// from a fresh engine. One generator drives all the choices, so adding or moving a draw changes
// every case after it.
const char* const sources[] = {
    "var a = 1, b = 'two', c = [1, 2.5, \"x\\ny\"], h = {k: c, n: null};\n"
    "function add(x, y = 2) { var s = x + y + a; return s; }\n"
    "a = add(a, b) * 3 - 0x10 / .5;\n",

    "try { throw new Error('e', 2); } catch (err) { m = err.message; } finally { done = 1; }\n"
    "switch (x) { case 1: a = 1; break; case 'b': b = `t${a}`; default: c = !a; }\n"
    "for (var i = 0, j = 1; i < 10; i++, j += 2) { if (i % 2 == 0) continue; h.n = i; }\n",

    "var r = /a(b+)c|[^x-z]\\d{2,3}?(?=q)/gi, s = /(?<name>\\w)\\1/;\n"
    "for (const k in h) { console.log(k.replace(r, '-')); }\n"
    "for (let item of list) { total += item.price * item.count; }\n",

    "x = select(db, 'select * from t where a = :a'); n = selectInto(db, sql, a, b, c);\n"
    "sendToFront('msg'); alertToFront(x + 1); parseInt('12', 10);\n"
    "const f = function (a) { return function () { return a ** 2 ** 3; }; };\n"
    "z = typeof a === 'string' ? a.length : ~b & c | d ^ e; o = new Date(2020, 1, 2);\n",
};

// Words an image is made of: small counts, handles of each kind, positions.
uint32_t interesting_word(rng* r) {
  // Values near what a loader has to check, which plain random words would seldom hit. Case 1 puts
  // 1 to 14 in the top byte: 3 with 0x25 gives 0x03000025. Case 4 sets a single bit, anywhere from
  // bit 31 down to bit 0.
  switch (r->below(6)) {
    case 0: return r->below(300);
    case 1: return (1 + r->below(14)) << 24 | r->below(0x1000);
    case 2: return r->below(4) << 16 | r->below(1024);
    case 3: return 0xFFFFFFFFu;
    case 4: return 0x80000000u >> r->below(32);
    default: return r->next();
  }
}

void mutate(bytes* s, rng* r) {
  uint32_t edits = 1 + r->below(4);
  // The size is tested before each edit, because a cut or an erase may leave too little for the
  // next one.
  for (uint32_t e = 0; e < edits && s->size() > 8; e++) {
    auto size = static_cast<uint32_t>(s->size());
    uint32_t at = r->below(size);
    switch (r->below(6)) {
      case 0:
        (*s)[at] = static_cast<uint8_t>(r->next());
        break;
      case 1:
        // The position is rounded down to a multiple of 4, so 13 becomes 12, and the test on the
        // unrounded one keeps the word inside the stream.
        if (at + 4 <= size) ib::set_u32(s, at & ~3u, interesting_word(r));
        break;
      case 2:
        s->resize(at);
        break;
      case 3:
        // Removes 4 to 16 bytes, stopping at the end: from 10 in a 20-byte stream, 16 bytes would
        // reach 26, so 10 go. Bytes that remain behind the gap move by whole words.
        s->erase(s->begin() + at, s->begin() + std::min(size, at + 4 * (1 + r->below(4))));
        break;
      case 4: {  // one cell over another
        uint32_t from = r->below(size / 16) * 16;
        uint32_t to = r->below(size / 16) * 16;
        // With fewer than 16 bytes there is no whole cell, both draws give 0, and this test skips
        // the copy.
        if (from + 16 <= size && to + 16 <= size) std::copy(s->begin() + from, s->begin() + from + 16, s->begin() + to);
        break;
      }
      default:
        (*s)[at] ^= static_cast<uint8_t>(1u << r->below(8));
    }
  }
}

// 1 when the file loaded (its trees printed), 0 when it was refused.
int load_and_walk(const bytes& file, bool after_source) {
  ib::fresh_engine();
  uint32_t storage[64];
  statement_list list;
  statement_list_init(&list, storage, 64);
  int loaded = 0;
  try {
    // Parsing a text first lets the image also meet an engine that already holds statements.
    if (after_source) {
      char text[] = "var before = [1, {k: 'v'}]; function g(p) { return p; }";
      parse_statement_list(text, &list, 1, 0);
    }
    g_store.module_index = 1;
    store_start_fresh_area_and_page();
    jo_load(file.data(), static_cast<uint32_t>(file.size()), &list);
    size_t printed = 0;
    // Printing follows the loaded trees, so damage that the loader let through can show up here
    // under the sanitizers.
    for (int32_t i = 0; i < list.count; i++) printed += tree_text(list.items[i]).size();
    EXPECT_GT(printed + 1, 0u);
    loaded = 1;
  } catch (const script_jump& j) {
    EXPECT_EQ(j.frame, 0u);
    std::string message = error_message_of(j.value, nullptr);
    // The number must open the message; any other script error fails the test even though the
    // image was refused.
    EXPECT_TRUE(message.find("EVAL ERROR 1425") == 0 || message.find("EVAL ERROR 1435") == 0 ||
                message.find("EVAL ERROR 1400") == 0)
        << message;
  }
  statement_list_free(&list);
  return loaded;
}

TEST(ModuleImageFuzz, MutatedImagesLoadOrAreRefused) {
  std::vector<bytes> streams;
  for (const char* source : sources) streams.push_back(ib::stream_of(ib::build(source)));
  // Each undamaged stream has to load first, or later refusals would say nothing about the
  // mutations.
  for (const bytes& s : streams) ASSERT_EQ(load_and_walk(ib::file_of(s), false), 1);
  rng r(0x1A6E5EEDull);
  int loaded = 0;
  const int runs = 20000;
  for (int i = 0; i < runs; i++) {
    bytes stream = streams[r.below(static_cast<uint32_t>(streams.size()))];
    bool compressed = r.below(4) == 0;
    // About one run in eight damages the coded bytes, to reach the decompressor; the other
    // compressed runs code an already damaged stream, so the damage lies behind a valid coding.
    bool mutate_coded = compressed && r.below(2) == 0;
    if (!mutate_coded) mutate(&stream, &r);
    bytes file = ib::file_of(stream);
    if (compressed) {
      bytes coded = ib::compress(stream, ib::coding_for(stream));
      if (mutate_coded) mutate(&coded, &r);
      if (coded.size() != stream.size()) file = ib::file_of(stream, coded);
    }
    loaded += load_and_walk(file, r.below(2) == 0);
  }
  // Both outcomes occur: the mutations are neither all harmless nor all fatal.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, runs);
  std::printf("%d of %d mutated images loaded\n", loaded, runs);
}

}  // namespace

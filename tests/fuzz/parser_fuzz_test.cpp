// Bounded mutation run of the parser: module texts mutated with a fixed seed
// must either parse or raise a script error, never crash (run under ASan).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/statement_parser.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/fuzz/fuzz_rng.h"

using namespace zolk;
using zolk::fuzz::rng;

namespace {

// Parses mutated script texts, each on freshly reset engine state so that no result depends on the
// text before it. SetUp fills the step table for each test, and parse_once lends it to g_store for
// one parse, taking the pointer back on both ways out because the table belongs to the fixture.
// One test requires the unchanged seeds to parse; the other mutates them and counts how many still
// do.
const char* const seed_texts[] = {
    "var a = 1, b = 'two', c = [1, 2.5, \"x\\ny\"];\n"
    "function add(x, y = 2) { var s = x + y; return s; }\n"
    "a = add(a, b) * 3 - 0x10 / .5;\n",

    "let h = {name: 'n', 'key two': [1, {deep: true}], n: null};\n"
    "for (var i = 0, j = 1; i < 10; i++, j += 2) { if (i % 2 == 0) continue; h.n = i; }\n"
    "for (const k in h) { console.log(k); }\n",

    "switch (x) { case 1: a = 1; break; case 'b': b = `t${a}`; default: c = !a; }\n"
    "try { throw new Error('e', 2); } catch (err) { m = err.message; } finally { done = 1; }\n",

    "do { n--; } while (n > 0 && !stop || n === -1);\n"
    "while (a < b) { a = a << 1; b = b >>> 1; a = a ? b : c ? d : e; }\n",

    "x = select(db, 'select * from t where a = :a');\n"
    "n = selectInto(db, sql, a, b, c);\n"
    "sendToFront('msg'); alertToFront(x + 1); parseInt('12', 10);\n"
    "mongo_update_one(c, q, u, o, 1); redis_get(r, 'k:*');\n",

    "const f = function (a) { return function () { return a ** 2 ** 3; }; };\n"
    "o = new Date(2020, 1, 2).getTime(); y = Integer(3.5) + Float('1e3');\n"
    "z = typeof a === 'string' ? a.length : ~b & c | d ^ e;\n",

    "v = [[1, [2, [3]]], {a: {b: {c: [4]}}}];\n"
    "w = v[0][1][1][0] + v[1].a.b.c[0];\n"
    "q = (1, 2, (3 + 4) * 5) - -1 * +2;\n",

    "if (a) { b(); } else if (c) { d(); } else { e(); }\n"
    "for (let item of list) { total += item.price * item.count; }\n"
    "eval('x = 1;'); s = encodeURIComponent(s) + decodeURI(t);\n",
};

// Fragments inserted by the mutator: brackets, quotes, operators, keywords.
const char* const fragments[] = {
    "(", ")", "[", "]", "{", "}", "'", "\"", "`", "\\", ";", ",", ":", "?", ".", "+", "-",
    "++", "--", "**", "=", "==", "===", "!", "~", "&&", "||", "/", "/a/g", "${", "\n",
    "function", "function (", "if", "else", "for", "for (;;)", "while", "do", "try",
    "catch", "finally", "switch", "case", "default:", "var", "let", "const", "return",
    "break", "continue", "throw", "new", "new X(", "typeof", "instanceof", "select(",
    "sendToFront(", "parseInt(", "eval(", "0x", "1e", "1.2.3", "99999999999999999999999",
    ".5", "Integer", "Error", "Array(", "Hash", "((((((((((((((((((((", "[[[[[[[[[[",
    "{a:{a:{a:{a:", "\xE3\x81\x82", "\x01", "\x7F", "\xFF",
};

std::string mutate(std::string text, rng* r) {
  uint32_t edits = 1 + r->below(4);
  // A cut at position 0 empties the text, and the loop then stops: the edits below need a
  // character at the drawn position.
  for (uint32_t e = 0; e < edits && !text.empty(); e++) {
    uint32_t at = r->below(static_cast<uint32_t>(text.size()));
    switch (r->below(6)) {
      case 0:
        // erase stops at the end of the text, so the count needs no check; substr in the doubling
        // case does the same.
        text.erase(at, 1 + r->below(6));
        break;
      case 1:
        text.insert(at, fragments[r->below(sizeof fragments / sizeof fragments[0])]);
        break;
      case 2:
        // Zero is left out because it would end the C string that the parser reads, hiding
        // everything behind it.
        text[at] = static_cast<char>(1 + r->below(255));
        break;
      case 3: {
        uint32_t length = 1 + r->below(12);
        // substr copies the run before insert moves the text, so doubling a piece of the same
        // string works.
        text.insert(at, text.substr(at, length));
        break;
      }
      case 4:
        text.resize(at);
        break;
      default:
        // The bound is drawn anew on each pass, so the loop ends at the first draw below i: at i =
        // 3 a draw of 0, 1 or 2 stops it. At least one bracket goes in and at most 300, usually a
        // few dozen or fewer, to try deep nesting.
        for (uint32_t i = 0; i < 1 + r->below(300); i++) text.insert(at, "(");
    }
  }
  return text;
}

class ParserFuzz : public ::testing::Test {
 protected:
  void SetUp() override { step_table_fill(table_); }

  // 1 when the text parsed, 0 when it raised a script error.
  int parse_once(const std::string& text) {
    store_reset();
    names_reset();
    variables_reset();
    parser_reset();
    journal_reset();
    frames_reset();
    // Pushed straight after the reset, this is the frame a script error should jump to; the
    // handler below expects its number to be 0.
    frame_push(frame_type::try_);
    g_store.step_table = table_;
    g_errors.parse_line = 1;
    // The parser overwrites brackets in its input while it reads, so it gets a writable,
    // terminated copy, and text stays intact for the comparison at the end.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    statement_list list;
    uint32_t storage[64];
    statement_list_init(&list, storage, 64);
    try {
      parse_statement_list(copy.data(), &list, 1, 0);
    } catch (const script_jump& jump) {
      EXPECT_EQ(jump.frame, 0u);
      g_store.step_table = nullptr;
      return 0;
    }
    statement_list_free(&list);
    g_store.step_table = nullptr;
    // Every bracket overwritten while its inside was read is back in place.
    EXPECT_EQ(std::string(copy.data()), text.substr(0, std::string(text.c_str()).size()));
    return 1;
  }

  // Kept in the fixture so that it outlives each parse during which g_store points to it.
  uint8_t table_[step_table_size];
};

TEST_F(ParserFuzz, SeedTextsParse) {
  for (const char* text : seed_texts) {
    if (std::string(text).find("/a/") != std::string::npos) continue;
    EXPECT_EQ(parse_once(text), 1) << text;
  }
}

TEST_F(ParserFuzz, MutatedTextsNeverCrash) {
  rng r(0x5EED1234ABCDull);
  int parsed = 0;
  const int runs = 600;
  for (int i = 0; i < runs; i++) {
    const char* seed = seed_texts[r.below(sizeof seed_texts / sizeof seed_texts[0])];
    // mutate works on its own string made from the seed, so edits do not pile up from run to run.
    parsed += parse_once(mutate(seed, &r));
  }
  // Both outcomes occur: the mutations are neither all harmless nor all fatal.
  EXPECT_GT(parsed, 0);
  // The bounds ask for just one text of each outcome in 600, which leaves room for changes to the
  // seeds or fragments.
  EXPECT_LT(parsed, runs);
}

}  // namespace

// Tests of the name table: interning, growth, the predefined atoms and table adoption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

// Exercises the name table from a known start: the predefined atoms alone, plus one try frame on
// the frame stack. A test that raises and goes on has to reset the frames and push a new try frame
// before the next step.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    names_reset();
    frames_reset();
    frame_push(frame_type::try_);
  }
  // An assertion that returns early may leave a forced allocation failure armed, which would then
  // strike in the next test.
  void TearDown() override { heap_fail_after(0); }
};

// Passes the size explicitly to both the hash and the table, so a name is taken by its length and
// not up to a NUL.
name_atom intern(const std::string& s) {
  return atom_intern(s.data(), static_cast<uint32_t>(s.size()), name_hash(s.data(), static_cast<uint32_t>(s.size())));
}

std::string text_of(name_atom a) { return std::string(atom_text(a), atom_text_length(a)); }

// A distinct name for every n, padded to the given length.
std::string numbered(uint32_t n, size_t length) {
  // The underscore closes the number, so n1 padded cannot equal n10 padded: numbered(7, 6) is
  // "n7_xxx". The length has to hold the whole prefix, or resize would cut digits off and names
  // could coincide; "n2999_" needs 6.
  std::string s = "n" + std::to_string(n) + "_";
  s.resize(length, 'x');
  return s;
}

struct raised {
  std::string code;
  std::string message;
};

// Reports a missing raise as a test failure but still returns, so the caller's own checks run as
// well.
template <typename F>
raised raise_of(F f) {
  testing_harness::raised_jump r = testing_harness::raised_by(f);
  if (!r.raised) ADD_FAILURE() << "nothing was raised";
  return {r.code, r.message};
}

// The size comparison comes first because the subtraction would wrap around for a tail longer than
// the text.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(NamesTest, PredefinedAtomsComeFirstInOrder) {
  // The list macro expands to the texts in declaration order, so an array position is the atom
  // number expected for that text.
  const char* texts[] = {
#define ZOLK_ATOM_TEXT(id, text) text,
      ZOLK_PREDEFINED_ATOMS(ZOLK_ATOM_TEXT)
#undef ZOLK_ATOM_TEXT
  };
  ASSERT_EQ(name_count(), 53u);
  for (name_atom a = 0; a < 53; a++) {
    EXPECT_EQ(text_of(a), texts[a]) << a;
    EXPECT_EQ(atom_text(a)[atom_text_length(a)], '\0') << a;
    // Interning a predefined text has to find the existing entry; a new one would get number 53 or
    // higher.
    EXPECT_EQ(intern(texts[a]), a) << a;
  }
  EXPECT_EQ(intern("length"), atom_length);
  EXPECT_EQ(intern("new"), atom_new);
  EXPECT_EQ(intern("$min"), atom_min_op);
  EXPECT_EQ(name_count(), 53u);
}

// A reset of a table holding only the predefined atoms keeps it as it is; a
// reset after other names rebuilds it. Both give the same table.
TEST_F(NamesTest, EveryResetLeavesTheSamePredefinedTable) {
  // Each row joins text and length, so two tables compare equal only if order, bytes and lengths
  // all agree.
  auto snapshot = [] {
    std::vector<std::string> rows;
    for (name_atom a = 0; a < name_count(); a++) rows.push_back(text_of(a) + "/" + std::to_string(atom_text_length(a)));
    return rows;
  };
  // SetUp has already reset the table, so this reset meets one with nothing but predefined atoms
  // and takes the path that keeps it.
  names_reset();
  std::vector<std::string> kept = snapshot();
  ASSERT_EQ(kept.size(), predefined_atom_count);
  name_atom extra = intern("extra");
  EXPECT_EQ(extra, predefined_atom_count);
  // Now one further name is present, which forces the rebuild.
  names_reset();
  EXPECT_EQ(snapshot(), kept);
  for (name_atom a = 0; a < predefined_atom_count; a++)
    EXPECT_EQ(intern(text_of(a)), a) << text_of(a);
  // The name gets the first free number as if it were new, and the predefined texts before it are
  // still found through the index.
  EXPECT_EQ(intern("extra"), predefined_atom_count);
}

TEST_F(NamesTest, SameNameTwiceGivesSameAtomAndNextAtomIsCount) {
  name_atom a = intern("customer");
  EXPECT_EQ(a, 53u);
  EXPECT_EQ(intern("customer"), a);
  // A longer and a shorter relative of a known name are separate names and take 54 and 55. The
  // repeated lookup used no number, so the count ends at 56.
  EXPECT_EQ(intern("customers"), 54u);
  EXPECT_EQ(intern("custome"), 55u);
  EXPECT_EQ(text_of(a), "customer");
  EXPECT_EQ(name_count(), 56u);
}

TEST_F(NamesTest, NamesWithEqualKeysStayDistinct) {
  std::string a(17, 'q'), b(17, 'q');
  b[16] = 'Z';  // the 17th byte has weight 0 in name_hash
  ASSERT_EQ(name_hash(a.data(), 17), name_hash(b.data(), 17));
  // Same byte sum at equal weights: anagram-like names share a key too.
  std::string c = "ab", d = "ba";
  c += std::string(15, 'x');
  d += std::string(15, 'x');
  // Length and hash agree for both names, so only a comparison of the bytes can tell them apart.
  // The second round of lookups checks that the later entry did not hide the earlier one.
  name_atom aa = intern(a), ab = intern(b);
  EXPECT_NE(aa, ab);
  EXPECT_EQ(intern(a), aa);
  EXPECT_EQ(intern(b), ab);
  EXPECT_EQ(text_of(aa), a);
  EXPECT_EQ(text_of(ab), b);
  EXPECT_NE(intern(c), intern(d));
}

TEST_F(NamesTest, NumberedNamesWithFewDistinctKeysAreAllFound) {
  // k00000..k19999 have only a few hundred distinct name_hash values.
  std::vector<name_atom> atoms;
  // Room for the letter, five digits and the NUL, which is 7 bytes.
  char buf[8];
  for (int i = 0; i < 20000; i++) {
    std::snprintf(buf, sizeof buf, "k%05d", i);
    atoms.push_back(intern(buf));
  }
  // A separate pass after all insertions, so each name is looked up in the full table, behind many
  // others with the same key and after the index has grown.
  for (int i = 0; i < 20000; i++) {
    std::snprintf(buf, sizeof buf, "k%05d", i);
    ASSERT_EQ(intern(buf), atoms[i]) << buf;
    ASSERT_EQ(text_of(atoms[i]), buf);
  }
  EXPECT_EQ(name_count(), 53u + 20000u);
}

TEST_F(NamesTest, LongNamesAmongManyShortOnesAreFoundAgain) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 3000; i++) {
    names.push_back(numbered(i, 6 + i % 5));
    // Every fortieth number also gets a long name, 75 of them between 128 and 200 bytes, among
    // short ones of 6 to 10. With the 3000 short names the count is 53 + 3075.
    if (i % 40 == 0) names.push_back(numbered(i, 128 + i % 73));
  }
  std::vector<name_atom> atoms;
  for (const std::string& s : names) atoms.push_back(intern(s));
  EXPECT_EQ(name_count(), 53 + names.size());
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(intern(names[i]), atoms[i]) << names[i];
    EXPECT_EQ(text_of(atoms[i]), names[i]);
  }
}

TEST_F(NamesTest, GrowthPastInitialCapacitiesKeepsEarlierTexts) {
  struct growth_case {
    uint32_t names;
    size_t length;
  };
  // The first case grows the table by the number of names, the second by text, about 200,000
  // bytes, and the third uses the longest length allowed.
  const growth_case cases[] = {{5000, 8}, {1000, 200}, {300, 255}};
  for (const growth_case& c : cases) {
    names_reset();
    for (uint32_t i = 0; i < c.names; i++) ASSERT_EQ(intern(numbered(i, c.length)), 53 + i);
    for (uint32_t i = 0; i < c.names; i++) {
      // The texts are read back only after the last insertion, so an entry that still pointed into
      // an outgrown pool would show here.
      ASSERT_EQ(text_of(53 + i), numbered(i, c.length)) << c.length;
      ASSERT_EQ(atom_text(53 + i)[c.length], '\0');
      ASSERT_EQ(intern(numbered(i, c.length)), 53 + i);
    }
    EXPECT_EQ(text_of(atom_length), "length");
  }
}

TEST_F(NamesTest, TextTakenFromThePoolSurvivesPoolGrowth) {
  // Prefixes of a pool text are interned while the pool moves several times.
  std::string source = numbered(0, 250);
  name_atom src = intern(source);
  for (uint32_t n = 1; n <= 250; n++) {
    // The text argument points into the pool that this very call may have to move, so the table
    // must not read the old address after growing. At n = 250 the prefix is the whole name and the
    // call finds src itself.
    name_atom a = atom_intern(atom_text(src), n, name_hash(source.data(), n));
    ASSERT_EQ(text_of(a), source.substr(0, n));
    ASSERT_EQ(text_of(src), source);
  }
}

TEST_F(NamesTest, InternTextMatchesIntern) {
  EXPECT_EQ(atom_intern_text("abc", 3), atom_intern("abc", 3, name_hash("abc", 3)));
  EXPECT_EQ(atom_intern_text("length", 6), atom_length);
  // The length given is the name's length even past a NUL.
  name_atom with_nul = atom_intern_text("ab\0c", 4);
  // Taking the name only up to the NUL would make these two the same atom.
  EXPECT_NE(with_nul, atom_intern_text("ab", 2));
  EXPECT_EQ(atom_text_length(with_nul), 4u);
  EXPECT_EQ(atom_intern_text("ab\0c", 4), with_nul);
}

TEST_F(NamesTest, EmptyNameIsAnEntry) {
  name_atom e = atom_intern("", 0, 0);
  // A name of length zero takes a number like any other, here the first one after the predefined
  // atoms.
  EXPECT_EQ(e, 53u);
  EXPECT_EQ(atom_intern_text("", 0), e);
  EXPECT_EQ(atom_text_length(e), 0u);
  EXPECT_STREQ(atom_text(e), "");
}

TEST_F(NamesTest, NamesOver255BytesAreRefused) {
  // The limit is what a one-byte length can hold. Reduced to a byte, 256 would become 0 and 5000
  // would become 136, both of which look acceptable, so the check has to be made on the full
  // length.
  std::string longest(255, 'a'), too_long(256, 'a'), huge(5000, 'a');
  EXPECT_EQ(text_of(intern(longest)), longest);
  uint32_t count = name_count();
  for (const std::string* s : {&too_long, &huge}) {
    raised r = raise_of([&] { intern(*s); });
    EXPECT_EQ(r.code, "1005");
    EXPECT_TRUE(ends_with(r.message, "名前が長すぎます(" + std::to_string(s->size()) + " Byte)"))
        << r.message;
    // The raise used up the frame state, and the next length needs a try frame again.
    frames_reset();
    frame_push(frame_type::try_);
  }
  // Refusal comes before anything is entered, so the count is as it was after the longest name.
  EXPECT_EQ(name_count(), count);
}

TEST_F(NamesTest, FailedGrowthLeavesTableUsable) {
  // Every new name is interned with the first (then the second) heap
  // allocation failing; the pool, the entries and the index all grow on the way.
  for (uint32_t failing : {1u, 2u}) {
    names_reset();
    uint32_t refused = 0;
    for (uint32_t i = 0; i < 2500; i++) {
      uint32_t count = name_count();
      // The failure is armed for one intern call only and taken back right after it, so the checks
      // below and the retry run with a working heap.
      heap_fail_after(failing);
      testing_harness::raised_jump jump = testing_harness::raised_by([&] { intern(numbered(i, 100)); });
      raised r{jump.code, jump.message};
      bool raised_any = jump.raised;
      heap_fail_after(0);
      if (raised_any) {
        refused++;
        frames_reset();
        frame_push(frame_type::try_);
        ASSERT_EQ(r.code, "1400");
        ASSERT_TRUE(ends_with(r.message, "メモリ領域を取得できません"));
        // A refused name leaves no half-made entry: the count is unchanged, and the retry receives
        // exactly the number the failed call would have given.
        ASSERT_EQ(name_count(), count);
        ASSERT_EQ(intern(numbered(i, 100)), count);
      }
    }
    // Failing the first allocation hits each growth, while failing the second is felt only where
    // one name needs two allocations, so a single refusal is enough there.
    EXPECT_GT(refused, failing == 1 ? 5u : 0u);  // the tables grow geometrically
    for (uint32_t i = 0; i < 2500; i++) ASSERT_EQ(text_of(53 + i), numbered(i, 100));
  }
}

// An image table: the predefined atoms, then the extra names.
struct image {
  std::vector<name_entry> entries;
  std::string pool;

  explicit image(const std::vector<std::string>& extra) {
    const char* texts[] = {
#define ZOLK_ATOM_TEXT(id, text) text,
        ZOLK_PREDEFINED_ATOMS(ZOLK_ATOM_TEXT)
#undef ZOLK_ATOM_TEXT
    };
    for (const char* t : texts) add(t);
    for (const std::string& s : extra) add(s);
  }
  // An entry records where its text starts in the pool, and two NULs follow each text. After
  // "alpha" at offset p, the next text therefore starts at p + 7. The length is cut to one byte,
  // so texts have to stay within 255.
  void add(const std::string& s) {
    name_entry e{};
    e.length = static_cast<uint8_t>(s.size());
    e.key = name_key(static_cast<uint32_t>(s.size()), name_hash(s.data(), static_cast<uint32_t>(s.size())));
    e.offset = static_cast<uint32_t>(pool.size());
    entries.push_back(e);
    pool += s;
    pool += '\0';
    pool += '\0';
  }
  bool adopt() const {
    return names_adopt(entries.data(), static_cast<uint32_t>(entries.size()), pool.data(),
                       static_cast<uint32_t>(pool.size()));
  }
};

TEST_F(NamesTest, AdoptTakesOverAWholeTable) {
  // A small table and a large one. In both, the adopted names must be found under their positions
  // in the image, and a new name must continue the numbering, so the index has to be built for
  // them as well.
  for (uint32_t extra : {3u, 5000u}) {
    names_reset();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < extra; i++) names.push_back(numbered(i, 12));
    image img(names);
    ASSERT_TRUE(img.adopt()) << extra;
    EXPECT_EQ(name_count(), 53 + extra);
    for (uint32_t i = 0; i < extra; i++) ASSERT_EQ(intern(names[i]), 53 + i);
    EXPECT_EQ(intern("length"), atom_length);
    EXPECT_EQ(intern("after"), 53 + extra);
    EXPECT_EQ(text_of(53 + extra), "after");
    EXPECT_EQ(text_of(53), names[0]);
  }
}

TEST_F(NamesTest, AdoptRefusesWhatItCannotTakeOver) {
  struct refusal {
    const char* what;
    void (*spoil)(image&);
  };
  // In the image alpha is entry 53 and beta 54. The fourth case overwrites the NUL just after the
  // five letters of alpha, the fifth puts alpha in the place of a predefined atom, and the last
  // leaves one entry fewer than the 53 predefined ones. The first case leaves the image intact and
  // changes the live table.
  const refusal cases[] = {
      {"table already grown", [](image&) { intern("already"); }},
      {"same text twice", [](image& i) { i.add("alpha"); }},
      {"offset past the pool", [](image& i) { i.entries[54].offset = 1u << 30; }},
      {"text without NUL", [](image& i) { i.pool[i.entries[53].offset + 5] = 'x'; }},
      {"predefined atom differs", [](image& i) { i.entries[31] = i.entries[53]; }},
      {"too few entries", [](image& i) { i.entries.resize(52); }},
  };
  for (const refusal& c : cases) {
    names_reset();
    image img({"alpha", "beta"});
    c.spoil(img);
    // Read after the spoiling step, because the first case itself adds a name and raises the count
    // to 54.
    uint32_t before = name_count();
    EXPECT_FALSE(img.adopt()) << c.what;
    EXPECT_EQ(name_count(), before) << c.what;
    EXPECT_EQ(intern("length"), atom_length) << c.what;
    // The next free number proves that a refused image left no entries behind, not even the good
    // ones before the faulty one.
    EXPECT_EQ(intern("gamma"), before) << c.what;
  }
}

TEST_F(NamesTest, TableGrowCopiesAndMovesToHeap) {
  static uint32_t initial[4] = {1, 2, 3, 4};
  uint32_t capacity = 4;
  int32_t on_heap = 0;
  // The first array is static, so the growth has to copy out of it and leave it alone; on_heap
  // turns to 1 to tell the next growth that its array came from the heap.
  auto* a = static_cast<uint32_t*>(table_grow(initial, &capacity, 4, sizeof(uint32_t), &on_heap));
  EXPECT_EQ(capacity, 8u);
  EXPECT_EQ(on_heap, 1);
  EXPECT_EQ(a[3], 4u);
  // Fills the last slot of the doubled array, so the second growth has to carry over all eight
  // items and not just the first four.
  a[7] = 8;
  auto* b = static_cast<uint32_t*>(table_grow(a, &capacity, 8, sizeof(uint32_t), &on_heap));
  EXPECT_EQ(capacity, 16u);
  EXPECT_EQ(b[0], 1u);
  EXPECT_EQ(b[7], 8u);
  EXPECT_EQ(initial[3], 4u);
  // Only the last array is released here; a was handed over to the second growth and must not be
  // used after it.
  heap_free(b);
}

}  // namespace
}  // namespace zolk

// The hidden index of associative arrays and Hashes: look-ups agree with a
// scan of the pairs after every kind of change, member order and counts stay
// as scripts see them, and push finds the largest integer key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/names.h"
#include "engine/pair_index.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using testing_harness::run;
using testing_harness::run_value;
using testing_harness::script_case;

namespace {

// Compares the index with a plain scan of the same pairs, and script results with fixed texts. The
// scan reads the stored pairs directly, so it stays right even where the index has gone stale
// after a change.
class PairIndex : public testing_harness::ScriptTest {
 protected:
  PairIndex() { run_phase = true; }

  // The first position of the key in c's pairs, by a scan.
  static int32_t scanned(value_handle c, uint32_t key) {
    // The two container kinds keep pairs and count in different cell types, so the kind has to be
    // settled before either is read.
    bool hash = kind_of(c) == value_kind::hash;
    const value_pair* pairs = block_as<value_pair>(hash ? cell_as<hash_cell>(c)->pairs
                                                        : cell_as<assoc_cell>(c)->pairs);
    uint32_t count = hash ? cell_as<hash_cell>(c)->count : cell_as<assoc_cell>(c)->count;
    // Only the low 28 bits of a key identify it; the upper four are masked off on both sides. The
    // first match wins, and -1 stands for a miss just as in pairs_find.
    for (uint32_t i = 0; i < count; i++)
      if ((pairs[i].key & 0x0FFFFFFF) == (key & 0x0FFFFFFF)) return static_cast<int32_t>(i);
    return -1;
  }

  // Every integer key 0..limit and name key k0..k<limit> is found where a
  // scan finds it (or missing alike) in the value of the variable.
  static void expect_index_agrees(const char* variable, int limit) {
    value_handle c = run_value(variable);
    ASSERT_TRUE(kind_of(c) == value_kind::assoc || kind_of(c) == value_kind::hash);
    for (int i = 0; i <= limit; i++) {
      uint32_t key = integer_key(i);
      // Integer keys are looked up only in associative arrays; a Hash is checked by its name keys
      // alone.
      if (kind_of(c) == value_kind::assoc) {
        EXPECT_EQ(pairs_find(pair_cell(c), key), scanned(c, key)) << "integer key " << i;
      }
      std::string name = "k" + std::to_string(i);
      // Interning adds atoms for names the container lacks, which is what lets the test ask for
      // missing keys as well.
      uint32_t atom = atom_intern_text(name.c_str(), static_cast<uint32_t>(name.size()));
      EXPECT_EQ(pairs_find(pair_cell(c), atom), scanned(c, atom)) << name;
    }
  }
};

// A table of 200 name keys and the integer keys 1..40 (a hole at 0).
constexpr const char* big_setup =
    "var o = [], i; o[1] = 0; for (i = 0; i < 200; i++) o['k' + i] = i;"
    " for (i = 2; i <= 40; i++) o[i] = 0 - i; ";

TEST_F(PairIndex, MembersAreFoundAfterEveryChange) {
  // The table starts with 240 pairs: o[1], 200 names and 39 more integers. 150 pops remove those
  // 39 and 111 names, so k5 is still there to be overwritten. 300 pops are more than it holds, so
  // k7 goes into an emptied table.
  const char* changes[] = {
      "",
      "o.pop(); o.pop();",
      "o.shift(); o.shift(); o['k0'] = 'again';",
      "o.unshift('a', 'b'); o['k250'] = 1;",
      "o.pop(); o.push('p'); o.push('q', 'r'); o.pop();",
      "for (i = 0; i < 150; i++) o.pop(); o['k5'] = 'back';",
      "for (i = 0; i < 300; i++) o.pop(); o['k7'] = 7;",
  };
  for (const char* change : changes) {
    // Script variables outlive a run, so each change gets a new engine and a new table.
    fresh_engine();
    // Reading k3 first makes the index exist before the change, so the change has to keep it right
    // or drop it. The read of k9 afterwards uses it once more from the script.
    run(std::string(big_setup) + "o['k3'];" + change + " o['k9'];");
    expect_index_agrees("o", 260);
  }
}

TEST_F(PairIndex, IndexedContainersKeepTheirCellBytesAsLaidOut) {
  for (const char* setup : {big_setup}) {
    fresh_engine();
    run(std::string(setup) + "o['k3'];");
    value_handle c = run_value("o");
    ASSERT_TRUE(has_pair_index(cell_ptr(c))) << setup;
    const value_cell* cell = cell_ptr(c);
    // The OR is zero only if all three bytes are, so the presence of an index must be recorded
    // somewhere other than in these bytes.
    EXPECT_EQ(cell->b1 | cell->b2 | cell->b3, 0) << setup;
  }
}

TEST_F(PairIndex, ScriptsSeeTheSameMembersAndOrder) {
  // The first sum is 0 + ... + 499 = 124750, and o[1] makes the length 501. Assigning to an
  // existing k5 must not move it in the key order. After shift the first name takes position 0, so
  // positions held by the index have to follow.
  const script_case cases[] = {
      {"var o = [], s = 0, i; o[1] = 0; for (i = 0; i < 500; i++) o['k' + i] = i;"
       " for (i = 0; i < 500; i++) s += o['k' + i]; [o.length, s, o['k499'], o['nope']]",
       "[501,124750,499,undefined]"},
      {"var o = [], i; o[3] = 'x'; for (i = 0; i < 20; i++) o['k' + i] = i; o['k5'] = 'five';"
       " o.keys().slice(0, 8)",
       "[3,k0,k1,k2,k3,k4,k5,k6]"},
      {"var o = [], i; o[2] = 'x'; for (i = 0; i < 20; i++) o['k' + i] = i; o.shift();"
       " [o.length, o['k0'], o['k19'], o.keys()[0]]",
       "[20,0,19,k0]"},
      {"var h = {}, i; for (i = 0; i < 40; i++) h['m' + i] = i; h.delete('m3'); h.delete('m39');"
       " [h.length, h.m2, h.m3, h.m4, h.m38, h.m39, h.has('m3'), h.get('m10')]",
       "[38,2,undefined,4,38,undefined,false,10]"},
      {"var h = {}, i; for (i = 0; i < 40; i++) h['m' + i] = i; h.clear(); h.m5 = 'new';"
       " [h.length, h.m5, h.m6, h.keys()]",
       "[1,\"new\",undefined,[\"m5\"]]"},
      {"var h = {}, i; for (i = 0; i < 30; i++) h.set('m' + i, i); h.m29 += 1; h['m0'] = 'z';"
       " [h.m29, h.m0, h.keys().length]",
       "[30,\"z\",30]"},
  };
  expect_all(cases);
}

TEST_F(PairIndex, PushTakesTheKeyAfterTheLargest) {
  // In the second case 30 pushes fill keys 2 to 31 and two pops take 31 and 30 away, so the next
  // push gets 30, and a[29] holds 27. In the third the popped 100 must be forgotten, leaving 1 as
  // the largest key. In the fourth the pops remove a[3] and a name, while 1000 stays and the push
  // lands on 1001.
  const script_case cases[] = {
      {"var a = [], i; a[50] = 1; for (i = 0; i < 30; i++) a['k' + i] = i; a.push('x'); a[51]",
       "\"x\""},
      {"var a = [], i; a[1] = 0; for (i = 0; i < 30; i++) a.push(i); a.pop(); a.pop(); a.push('p');"
       " [a.length, a[29], a[30]]",
       "[30,27,\"p\"]"},
      {"var a = [], i; a[1] = 0; for (i = 0; i < 20; i++) a['k' + i] = i; a[100] = 'big'; a.pop();"
       " a.push('n'); a[2]",
       "\"n\""},
      {"var a = [], i; a[1000] = 0; for (i = 0; i < 20; i++) a['k' + i] = i; a[3] = 3; a.pop();"
       " a.pop(); a.push('after'); a[1001]",
       "\"after\""},
      {"var a = [], i; a[1] = 0; for (i = 0; i < 20; i++) a.unshift(i); a.push('end'); a[22]",
       "\"end\""},
  };
  expect_all(cases);
}

TEST_F(PairIndex, ManyTablesComeAndGo) {
  // Each round drops the previous table and builds a new one with the same names, so an index
  // surviving from an old table would return old positions or values. The sum of r + 19 over 300
  // rounds is 44850 + 5700 = 50550.
  EXPECT_EQ(run("var t, n = 0, r, i; for (r = 0; r < 300; r++) { t = []; t[1] = r;"
                " for (i = 0; i < 20; i++) t['k' + i] = r + i; n += t['k19']; } n"),
            "50550");
}

}  // namespace

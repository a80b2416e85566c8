// Array and associative-array methods through scripts: reading, changing,
// sorting, growth and the ownership of the values they move.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builtins/array_changing.h"
#include "builtins/array_reading.h"
#include "builtins/array_sort.h"
#include "builtins/array_storage.h"
#include "engine/errors.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;
using testing_harness::run_value;

// Freed cells and blocks are reused, as in a request.
class ArrayMethods : public testing_harness::ScriptTest {
 protected:
  // gtest constructs the fixture before it calls SetUp, so the flag is already set when the engine
  // is prepared. With reuse on, a value released too early can be overwritten by a later
  // allocation and show up as a wrong element.
  ArrayMethods() { run_phase = true; }
};

// An associative array with the integer keys 0, 1 and 5 and the name key k.
constexpr const char* assoc_setup = "a = [10, 20]; a[5] = 30; a['k'] = 40; ";

// join leaves out the outer brackets that toString writes, but nested Arrays keep theirs. Strings
// inside the text are not quoted; the outer quotes only mark the result as a String. An Array that
// contains itself has no finite text and is refused.
TEST_F(ArrayMethods, TextForms) {
  expect_all({
      {"[1, 2, 3].toString()", "\"[1,2,3]\""},
      {"['a', 'b'].toString()", "\"[a,b]\""},
      {"[].toString()", "\"[]\""},
      {"[[1, 'x'], 2.5].toString()", "\"[[1,x],2.5]\""},
      {"[].join()", "\"\""},
      {"[1, 2].join('-')", "\"1-2\""},
      {"[1, 'b', [3, 'c']].join()", "\"1,b,[3,c]\""},
      {"['a', 'b'].join('')", "\"ab\""},
      {"[1, 2].join(5)", "ERROR 2525"},
      {"[1, 2].keys()", "[0,1]"},
      {"[].keys()", "[]"},
      {"a = [1]; a.push(a); a.join()", "ERROR 2527"},
  });
}

// 20000 texts of 3 bytes and 19999 separators of 2 give 60000 + 39998 = 99998. For the nested
// Arrays, the numbers 0 to 4999 have 18890 digits; 10000 inner brackets, 4999 commas and 2 outer
// brackets bring that to 33891.
TEST_F(ArrayMethods, JoinOfManyElements) {
  EXPECT_EQ(run("a = []; for (i = 0; i < 20000; i++) a.push('abc'); s = a.join('--'); s.length"),
            "99998");
  // Variables stay alive between scripts of one test, so the setup is repeated before a script
  // that should start afresh.
  SetUp();
  EXPECT_EQ(run("a = []; for (i = 0; i < 5000; i++) a.push([i]); s = a.toString(); s.length"),
            "33891");
}

// Numbers match by value across Integer and Float, but never a String: 2 finds 2.0 at index 1 and
// passes over '2'. A negative start counts from the end and stops at 0, so lastIndexOf(5, -10)
// still looks at index 0. includes answers false for null where the other two raise an error, and
// on an empty Array it returns before it checks the start.
TEST_F(ArrayMethods, Searching) {
  expect_all({
      {"[1, 2.0, '2'].indexOf(2)", "1"},
      {"[1, 2.0, '2'].indexOf('2')", "2"},
      {"[1, 2, 3].indexOf(2.0)", "1"},
      {"[1, 2].indexOf(null)", "ERROR 2510"},
      {"[1, 2].lastIndexOf(null)", "ERROR 2515"},
      {"[1, 2].includes(null)", "false"},
      {"[5, 6, 7].indexOf(7, -1)", "2"},
      {"[5, 6, 7].indexOf(5, 3)", "-1"},
      {"[5, 6, 7].indexOf(5, 99)", "-1"},
      {"[5, 6, 7].lastIndexOf(5, -10)", "0"},
      {"[5, 6, 5].lastIndexOf(5)", "2"},
      {"[5, 6, 5].lastIndexOf(5, 1)", "0"},
      {"[5, 6, 7].indexOf(5, 1.5)", "ERROR 2500"},
      {"['ab', 'abc'].indexOf('abc')", "1"},
      {"['ab', 'abc'].indexOf('a')", "-1"},
      {"[].includes(1, 'a')", "false"},
      {"[1].includes(1, 'a')", "ERROR 2500"},
      {"[1, 2, 3].includes(3, -1)", "true"},
      {"[1, 2, 3].includes(1, -1)", "false"},
      {"[1, 2, 3].includes(1, 3)", "false"},
      {"['x'].includes('x')", "true"},
  });
}

// The NaN searched for is the very cell stored in the Array, so a shortcut that compares handles
// before values would wrongly find it.
TEST_F(ArrayMethods, NaNNeverMatches) {
  value_handle a = run_value("a = [1, 2]; a");
  value_handle nan = float_create(std::nan(""));
  auto* cell = cell_as<array_cell>(a);
  // The Array owns one count on each element: the old element's count is given back and one is
  // taken for the new value.
  value_release(array_elements(cell)[1]);
  array_elements(cell)[1] = value_retain(nan);
  EXPECT_EQ(array_includes(cell, &nan, 1), h_false);
  EXPECT_EQ(integer_value(array_indexOf(cell, &nan, 1)), -1);
  EXPECT_EQ(integer_value(array_lastIndexOf(cell, &nan, 1)), -1);
}

// An associative argument or receiver contributes its values in order and loses its keys, so the
// gap between keys 0 and 4 disappears. Only Arrays are accepted as arguments; a plain value is not
// appended.
TEST_F(ArrayMethods, Concat) {
  expect_all({
      {"[1].concat([2, 3], [])", "[1,2,3]"},
      {"b = [7]; b[4] = 8; [1].concat(b)", "[1,7,8]"},
      {"b = [7]; b[4] = 8; b.concat([1])", "[7,8,1]"},
      {"[1].concat(1)", "ERROR 2505"},
      {"[1].at(0)", "ERROR 2505"},
      // The elements are shared, not copied.
      {"x = [1]; y = [x].concat([2]); y[0][0] = 9; x", "[9]"},
  });
}

// Positions are keys here, not ordinals: 30 is the third element, yet indexOf gives 5, and
// lastIndexOf(30, 4) misses it because the search starts below key 5. sort checks the number of
// its arguments before the kind of array, hence 2560 for two arguments and 2565 for none.
TEST_F(ArrayMethods, AssociativeArrayReading) {
  const std::string s = assoc_setup;
  const script_case cases[] = {
      {"a.toString()", "\"[0:10,1:20,5:30,k:40]\""},
      {"a.join('/')", "\"10/20/30/40\""},
      {"a.keys()", "[0,1,5,k]"},
      {"a.indexOf(30)", "5"},
      {"a.indexOf(10, 1)", "-1"},
      {"a.indexOf(30, -1)", "5"},
      {"a.lastIndexOf(20)", "1"},
      {"a.lastIndexOf(30, 4)", "-1"},
      {"a.indexOf(40)", "-1"},  // a name key has no position
      {"a.concat([1])", "[10,20,30,40,1]"},
      {"a.includes(10)", "ERROR 2565"},
      {"a.sort()", "ERROR 2565"},
      {"a.sort(1, 2)", "ERROR 2560"},
  };
  // Each script needs the setup text in front of it and a fresh engine, so that one row's changes
  // to a do not reach the next.
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(run(s + c.script), c.expected) << c.script;
  }
}

// push and unshift return the new length, and unshift keeps its arguments in order. In an
// associative array the next key is the largest integer key plus one, with 0 as the largest when
// none is left; that is why a push after the last shift lands on key 1. unshift(8, 9) moves
// integer keys up by 2 and leaves name keys alone. Key 16777215 is the highest: a push behind it
// or an unshift that would move it fails, while 16777214 can still move up by one.
TEST_F(ArrayMethods, PushPopShiftUnshift) {
  expect_all({
      {"a = [1, 2, 3]; a.push(4)", "4"},
      {"a = [1, 2, 3]; a.push(4, 5); a", "[1,2,3,4,5]"},
      {"a = [1, 2]; a.unshift(8, 9); a", "[8,9,1,2]"},
      {"a = [1, 2]; a.unshift(0)", "3"},
      {"a = [1, 2, 3]; [a.pop(), a.shift(), a]", "[3,1,[2]]"},
      {"a = []; [a.pop(), a.shift(), a]", "[undefined,undefined,[]]"},
      {"n = 5; a = [[n, 6]]; b = a.pop(); [b, a]", "[[5,6],[]]"},
      {"n = 5; a = [n + 1]; b = a.shift(); [b, b + 1, a]", "[6,7,[]]"},
      // Associative arrays: keys follow the largest integer key.
      {"a = []; a[5] = 1; a[2] = 2; a.push(9); a", "[5:1,2:2,6:9]"},
      {"a = []; a[5] = 1; a.push(7, 8)", "3"},
      {"a = [1]; a[3] = 2; a['k'] = 3; a.shift(); a.shift(); a.shift(); a.push(4); a", "[1:4]"},
      {"a = [1]; a[3] = 2; a['k'] = 3; a.shift(); a.shift(); a.push(4, 5); a", "[k:3,1:4,2:5]"},
      {"a = [3]; a[5] = 1; a.pop(); a.push(4); a", "[0:3,1:4]"},
      {"a = [5, 6]; a[20] = 7; a.pop(); a.unshift(0); a", "[0:0,1:5,2:6]"},
      {"a = [5]; a[3] = 6; a['k'] = 1; a.unshift(8, 9); a", "[0:8,1:9,2:5,5:6,k:1]"},
      {"a = [5]; a[3] = 6; [a.shift(), a]", "[5,[3:6]]"},
      {"a = [5]; a[3] = 6; [a.pop(), a]", "[6,[0:5]]"},
      {"a = []; a[16777215] = 1; a.push(2)", "ERROR 2032"},
      {"a = []; a[16777215] = 1; a.unshift(2)", "ERROR 2032"},
      {"a = []; a[16777214] = 1; a.unshift(2)", "2"},
  });
}

TEST_F(ArrayMethods, TakenValueIsATemporary) {
  // A value whose only holder was the array leaves as a temporary (count 0),
  // not as a value nobody frees.
  value_handle v = run_value("n = 5; a = [[n]]; a.pop()");
  EXPECT_EQ(kind_of(v), value_kind::array);
  EXPECT_EQ(value_count(v), 0);
  // Nothing else holds the popped value, so the test has to free it. The shifted value below
  // belongs to b and must not be discarded.
  value_discard(v);
  SetUp();
  v = run_value("n = 5; b = [n]; a = [b]; a.shift()");
  EXPECT_EQ(value_count(v), 1);  // still held by b
}

// splice returns the removed tail when called with a start alone, and undefined once a count is
// given. A count past the end is cut: splice(1, 99, 7, 8, 9, 10) removes 2 of 3 elements and
// inserts 4, which leaves 5. Removing nothing and inserting nothing is an error.
TEST_F(ArrayMethods, SliceAndSplice) {
  expect_all({
      {"[1, 2, 3, 4, 5].slice(1, -1)", "[2,3,4]"},
      {"[1, 2, 3, 4, 5].slice(3, 1)", "[]"},
      {"[1, 2, 3, 4, 5].slice(-10)", "[1,2,3,4,5]"},
      {"[1, 2, 3, 4, 5].slice(5)", "[]"},
      {"[1, 2, 3].slice()", "[1,2,3]"},
      {"[1, 2, 3].slice(1.5)", "ERROR 2500"},
      {"[1, 2, 3].slice(0, 'x')", "ERROR 2500"},
      {"a = [1, 2, 3, 4, 5]; [a.splice(1, 2), a]", "[undefined,[1,4,5]]"},
      {"a = [1, 2, 3, 4, 5]; [a.splice(2), a]", "[[3,4,5],[1,2]]"},
      {"a = [1, 2]; [a.splice(2), a]", "[[],[1,2]]"},
      {"a = [1, 2, 3, 4, 5]; a.splice(1, 0)", "ERROR 2535"},
      {"a = [1, 2, 3, 4, 5]; a.splice(1, 0, 9); a", "[1,9,2,3,4,5]"},
      {"a = [1, 2, 3]; a.splice(1, 99, 7, 8, 9, 10); a", "[1,7,8,9,10]"},
      {"a = [1, 2, 3]; a.splice(-1, 1); a", "[1,2]"},
      {"a = [1, 2, 3]; a.splice(0, 'x')", "ERROR 2530"},
      {"a = [1, 2, 3]; a.splice('x')", "ERROR 2500"},
      {"a = [1]; a.splice(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); a.length", "11"},
  });
}

// In the first row slice copies x, so z[0][1] = 9 does not reach it, but the inner [1] is shared
// and the 8 appears in both results. concat differs: it shares the elements themselves.
TEST_F(ArrayMethods, CopiesAreOneLevelDeep) {
  expect_all({
      // The copied Array is new; its own elements are shared.
      {"x = [[1], 2]; y = [x, 3]; z = y.slice(0, 1); z[0][1] = 9; z[0][0][0] = 8; [x, z]",
       "[[[8],2],[[[8],9]]]"},
      {"x = [1]; a = [x, 0]; a.copyWithin(1, 0); a[1][0] = 5; [x, a]", "[[1],[[1],[5]]]"},
      {"h = {p: 1}; a = [h]; b = a.slice(); b[0].p = 2; [h.p, b[0].p]", "[1,2]"},
  });
}

// Negative positions count from the end: copyWithin(-2) writes from index 3 and has room for two
// elements only. An end before the start copies nothing. Sums such as n + 1 make values that only
// the Array holds, and the b built afterwards would take over the cells of any that were freed too
// early.
TEST_F(ArrayMethods, FillAndCopyWithin) {
  expect_all({
      {"[1, 2, 3, 4].fill(0, 1, 3)", "[1,0,0,4]"},
      {"[1, 2, 3, 4].fill(0, -1)", "[1,2,3,0]"},
      {"[1, 2, 3].fill(7)", "[7,7,7]"},
      {"[1, 2, 3].fill(7, 'a')", "ERROR 2500"},
      {"[1, 2, 3].fill(1, 2, 3, 4)", "ERROR 2580"},
      {"[1, 2, 3, 4, 5].copyWithin(0, 3)", "[4,5,3,4,5]"},
      {"[1, 2, 3, 4, 5].copyWithin(-2)", "[1,2,3,1,2]"},
      {"[1, 2, 3, 4, 5].copyWithin(0, 1, 3)", "[2,3,3,4,5]"},
      {"[1, 2, 3].copyWithin(0, 2, 1)", "[1,2,3]"},
      // Overlapping to the right: sources are read before they are replaced,
      // also when the array was their only holder.
      {"n = 1; a = [n + 0, n + 1, n + 2, n + 3]; a.copyWithin(1, 0); b = [n + 7, n + 8]; a",
       "[1,1,2,3]"},
      {"n = 1; a = [[n], [n + 1], [n + 2]]; a.copyWithin(1, 0); b = [[n + 7], [n + 8]]; a",
       "[[1],[1],[2]]"},
      {"a = [1, 2, 3]; a.reverse()", "[3,2,1]"},
      {"a = [1, 2, 3, 4]; a.reverse(); a", "[4,3,2,1]"},
      {"a = []; a.reverse()", "[]"},
  });
}

// Elements are ordered by the bytes of their text, so 10 comes before 9, digits before capitals
// and capitals before small letters. An Array sorts by its bracketed text, and "[" lies below "x".
// A compare function must take two parameters.
TEST_F(ArrayMethods, SortByTextForms) {
  expect_all({
      {"[10, 9, 1].sort()", "[1,10,9]"},
      {"['b', 'a', 10, 9, 'B', 'ab'].sort()", "[10,9,\"B\",\"a\",\"ab\",\"b\"]"},
      {"a = [3, 1, 2]; a.sort(); a", "[1,2,3]"},
      {"[[2], [1, 5], 'x'].sort()", "[[1,5],[2],\"x\"]"},
      {"[].sort()", "[]"},
      {"[2, 1].sort(1)", "ERROR 2545"},
      {"[2, 1].sort(function (p) { return 0; })", "ERROR 2550"},
  });
}

// The sign of a Float result counts even below one: 0.25 - 0.5 truncated to an Integer would be 0
// and leave the pair unsorted. Ending without a value is an error, but returning an undefined
// variable is not. A single element needs no comparison, so its faulty function is never noticed.
TEST_F(ArrayMethods, SortWithCompareFunction) {
  expect_all({
      {"[5, 3, 8, 1].sort(function (p, q) { return p - q; })", "[1,3,5,8]"},
      {"[5, 3, 8, 1].sort(function (p, q) { return q - p; })", "[8,5,3,1]"},
      {"[0.5, 0.25, 0.75].sort(function (p, q) { return p - q; })", "[0.25,0.5,0.75]"},
      // A String result says the pair is equal: the order is kept.
      {"[3, 1, 2].sort(function (p, q) { return 'x'; })", "[3,1,2]"},
      // Equal elements keep their order.
      {"[[1, 'a'], [0, 'b'], [1, 'c'], [0, 'd']].sort(function (p, q) { return p[0] - q[0]; })",
       "[[0,\"b\"],[0,\"d\"],[1,\"a\"],[1,\"c\"]]"},
      {"[2, 1].sort(function (p, q) { })", "ERROR 2540"},
      {"[2, 1].sort(function (p, q) { return; })", "ERROR 2540"},
      // A returned value of another kind, undefined included, is 0.
      {"[2, 1].sort(function (p, q) { var u; return u; })", "[2,1]"},
      {"[2, 1].sort(function (p, q) { return null; })", "[2,1]"},
      {"[2, 1].sort(function (p, q) { if (p != q) return; return -1; })", "ERROR 2540"},
      {"[1].sort(function (p, q) { })", "[1]"},
  });
}

// 4096 is 2 to the 12th, so the bound is n times log2 n, 49152 calls. x starts as a Float because
// an Integer product would leave the 32-bit range; as a double it stays below 2 to the 53rd and is
// exact.
TEST_F(ArrayMethods, SortCostsNLogN) {
  EXPECT_EQ(run("calls = 0; a = []; x = 12345.0;"
                " for (i = 0; i < 4096; i++) { x = (x * 16807) % 2147483647; a.push(x); }"
                " a.sort(function (p, q) { calls++; return p - q; });"
                " ok = 1; for (i = 1; i < 4096; i++) if (a[i - 1] > a[i]) ok = 0;"
                " [ok, a.length, calls <= 4096 * 12]"),
            "[1,4096,true]");
}

// The Array keeps its old order unless the sort completes, whether the function throws or raises
// an engine error. In the second script the function also drops the variable's hold on the Array
// in mid-sort, and b then allocates anew, which would expose cells released wrongly.
TEST_F(ArrayMethods, FailingCompareFunctionLeavesTheArray) {
  expect_all({
      {"a = [3, 1, 2]; try { a.sort(function (p, q) { throw 'x'; }); } catch (e) { } a",
       "[3,1,2]"},
      {"n = 0; a = [n + 3, n + 1, n + 2];"
       " try { a.sort(function (p, q) { a = 0; throw 'x'; }); } catch (e) { } b = [n + 7]; a",
       "0"},
      {"a = [3, 1, 2]; try { a.sort(function (p, q) { return p.x; }); } catch (e) { } a",
       "[3,1,2]"},
  });
}

// The sort orders the values present at its start and writes back no more of them than the Array
// can still take. With two pops during the sort one place remains, which gets the smallest value,
// 1.
TEST_F(ArrayMethods, CompareFunctionChangingTheArray) {
  expect_all({
      // Elements pushed while sorting stay behind the sorted ones.
      {"a = [3, 1, 2]; a.sort(function (p, q) { if (a.length < 5) a.push(0); return p - q; }); a",
       "[1,2,3,0,0]"},
      // Removed elements: as many sorted values as the array still has.
      {"a = [3, 1, 2]; a.sort(function (p, q) { if (a.length > 1) a.pop(); return p - q; }); a",
       "[1]"},
      // The last holder dropped: the sorted array is the call's result.
      {"n = 0; a = [n + 3, n + 1]; b = a.sort(function (p, q) { a = 0; return p - q; }); b",
       "[1,3]"},
  });
}

// The function ignores p and q, so its answers can contradict each other and no order is expected.
// Length 300 and the sum 299 * 300 / 2 = 44850 do not depend on the order and show a lost or
// doubled element.
TEST_F(ArrayMethods, InconsistentCompareFunctionKeepsEveryElement) {
  EXPECT_EQ(run("seed = 7; a = []; for (i = 0; i < 300; i++) a.push(i);"
                " a.sort(function (p, q) { seed = (seed * 16807) % 2147483647; return seed % 3 - 1; });"
                " s = 0; for (i = 0; i < 300; i++) s += a[i]; [a.length, s]"),
            "[300,44850]");
}

TEST_F(ArrayMethods, ObservableCapacityFollowsTheGrowthRule) {
  // [] has capacity 10; each growth makes it count + 11: 21, 32, ... 98.
  // An element stored at index count stays in the Array while count + 1 is
  // below the capacity, so 96 pushes leave room, 97 do not.
  EXPECT_EQ(run("a = []; for (i = 0; i < 96; i++) a.push(i); a[96] = 1; a.slice(96)"), "[1]");
  SetUp();
  // With 97 elements the capacity is 98, and 97 + 1 is not below it. The store therefore makes the
  // array associative, and slice refuses that.
  EXPECT_EQ(run("a = []; for (i = 0; i < 97; i++) a.push(i); a[97] = 1; a.slice(97)"),
            "ERROR 2565");
}

// The capacity that scripts can observe grows by the small fixed rule, while the block underneath
// grows in larger steps. A move at every capacity change would mean about 9000 moves for 100000
// pushes; fewer than 40 are allowed.
TEST_F(ArrayMethods, PushGrowsTheBlockGeometrically) {
  value_handle a = run_value("a = []; a");
  auto* cell = cell_as<array_cell>(a);
  uint32_t moves = 0;
  block_handle block = cell->elements;
  for (int32_t i = 0; i < 100000; i++) {
    value_handle v = integer_create(i);
    // The returned length is of no use here and is discarded, or each of the 100000 calls could
    // leave a value behind.
    value_discard(array_push(cell, &v, 1));
    if (cell->elements != block) moves++;
    block = cell->elements;
  }
  EXPECT_EQ(cell->count, 100000u);
  EXPECT_LE(cell->capacity, cell->count + 10);
  // Room is compared with four bytes for each element of the capacity.
  EXPECT_GE(block_room(cell->elements), cell->capacity * 4);
  EXPECT_LT(moves, 40u);  // not once every eleven pushes
  EXPECT_EQ(integer_value(array_elements(cell)[99999]), 99999);
  // The script sees the elements pushed directly from C++, since its variable a holds the same
  // cell: 99999 + 100000.
  EXPECT_EQ(run("a[99999] + a.length"), "199999");
}

// No setup is repeated in between, so the last run works on the same Array and shows that the
// failed join left it whole: 5000 * 8 + 4999 separators is 44999, plus the length 5000.
TEST_F(ArrayMethods, ExhaustedHeapWhileTheTextGrows) {
  run_value("a = []; for (i = 0; i < 5000; i++) a.push('abcdefgh')");
  heap_fail_after(1);
  EXPECT_EQ(run("a.join()"), "ERROR 1400");
  // Zero switches the forced failure off again; without it the next join could fail as well.
  heap_fail_after(0);
  EXPECT_EQ(run("a.join().length + a.length"), "49999");
}

// Bytes compare as unsigned: 0xC3 sorts after "z", whereas a signed char would make it negative
// and put it first. A text that begins another one comes before it.
TEST_F(ArrayMethods, CompareTextForms) {
  struct text_case {
    const char* a;
    const char* b;
    int sign;
  };
  const text_case cases[] = {
      {"a", "b", -1}, {"ab", "a", 1}, {"", "", 0}, {"\xC3\xA9", "z", 1}, {"10", "9", -1},
  };
  for (const auto& c : cases) {
    int r = array_compare_text_forms(c.a, static_cast<uint32_t>(std::string(c.a).size()), c.b,
                                     static_cast<uint32_t>(std::string(c.b).size()));
    // Only the sign of the result is relied on, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace zolk

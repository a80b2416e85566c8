// Element and member reads, growth of Arrays and Hashes, and the store
// operators with their order of evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using zolk::testing_harness::run;

namespace {

// Runs short scripts through the shared harness and compares the printed form of the last value,
// or "ERROR" with its code, against an expected text. Tables given to expect_all hold pairs of
// script and result, while single checks call run directly. Texts print in double quotes, and an
// Array turned associative prints index:value pairs, so the results show a value's kind as well as
// its content. A few tests go below the scripts and inspect cells, holder counts and place records
// that a printed result can't show.
class Places : public testing_harness::ScriptTest {
 protected:
  // Set in the constructor, which googletest runs before SetUp and anew for each test, so the flag
  // holds before a script starts.
  Places() { errors_leave_scope = true; }
};

// ---- reads ----

TEST_F(Places, MemberReadsAndCreation) {
  // A plain read of a missing member gives undefined and adds nothing, as the bare h.z shows. On a
  // Hash, length counts the members and ignores one of that name: {length: 5, b: 1} gives 2. On
  // undefined, true and null it is the length of the word, so undefined gives 9. A number has no
  // members: x.y raises 2035, yet x.length is undefined.
  expect_all({
      {"h = {}; h.k = 1; h", "{'k':1}"},
      {"h = {}; h.k = 1; h.z; h", "{'k':1}"},
      {"h = {}; h.z", "undefined"},
      {"h = {}; h['k'] = 2; h.k", "2"},
      {"h = {}; g = {}; g[h.k] = 1; h", "{'k':undefined}"},  // reads inside a left side create
      {"h = {length: 5, b: 1}; h.length", "2"},
      {"undefined.length", "9"},
      {"true.length", "4"},
      {"null.length", "4"},
      {"[1, 2, 3].length", "3"},
      {"x = 5; x.y", "ERROR 2035"},
      {"x = 5; x.length", "undefined"},
  });
}

// Members are added by literal, by computed key, by a key held in a variable and by name, so that
// growth is crossed on each of these ways.
TEST_F(Places, HashKeepsAllMembersWhileGrowing) {
  // The total is 3 + 10 + 10 + 3 = 26 members, and k19 holds 19 * 2 = 38. The leading '' turns the
  // whole chain into text, so h.a + h.b + h.c adds "123" and not 6.
  EXPECT_EQ(run("h = {a: 1, b: 2, c: 3};"
                "for (i = 0; i < 10; i++) h['k' + i] = i;"
                "for (i = 10; i < 20; i++) { k = 'k' + i; h[k] = i * 2; }"
                "h.m = 7; h.n = 8; h.o = 9;"
                "'' + h.length + ' ' + h.a + h.b + h.c + ' ' + h.k0 + ' ' + h.k9 + ' ' + h.k19 + ' ' + h.o"),
            "\"26 123 0 9 38 9\"");
}

// The code tells which rule the index broke: too large or fractional raises 2032, negative 2025, a
// text on an Array 2023. A number index on something other than an Array, a Hash included, raises
// 2030.
TEST_F(Places, ArrayIndexing) {
  expect_all({
      {"a = [1, 2, 3]; a[5]", "ERROR 2032"},
      {"a = [1, 2, 3]; a['x']", "ERROR 2023"},
      {"a = [1, 2, 3]; a[-1]", "ERROR 2025"},
      {"a = [1, 2, 3]; a[1.5]", "ERROR 2032"},
      {"x = 5; x[0]", "ERROR 2030"},
      {"x = 5; x['a']", "ERROR 2023"},
      {"a = [1, 2, 3]; a[1]", "2"},
      {"h = {a: 1}; h[0]", "ERROR 2030"},
  });
}

// A store far past the end makes the Array associative. Its length then counts the entries held,
// not the highest index plus one: 0, 1, 2 and 20 give 4, and adding 'x' gives 5. Gaps are not
// filled, so a[7] still raises 2032.
TEST_F(Places, ArrayGrowsThenBecomesAssociative) {
  expect_all({
      // Capacity 13: indexes 3 to 11 append.
      {"a = [1, 2, 3]; for (i = 3; i < 12; i++) a[i] = i; a", "[1,2,3,3,4,5,6,7,8,9,10,11]"},
      {"a = [1, 2, 3]; for (i = 3; i < 12; i++) a[i] = i; a[12] = 0; a.length", "13"},
      {"a = [1, 2, 3]; for (i = 3; i < 12; i++) a[i] = i; a[12] = 0; a[0] + a[11] + a[12]", "12"},
      {"a = [1, 2, 3]; a[20] = 5; a", "[0:1,1:2,2:3,20:5]"},
      {"a = [1, 2, 3]; a[20] = 5; a.length", "4"},
      {"a = [1, 2, 3]; a[20] = 5; a[7]", "ERROR 2032"},
      {"a = [1, 2, 3]; a[20] = 5; a.x", "ERROR 2035"},
      {"a = [1, 2, 3]; a[20] = 5; a['x'] = 1; a.length", "5"},
      // An element, a member and a local are replaced where they are.
      {"o = [[1]]; o[0][5] = 2; o", "[[0:1,5:2]]"},
      {"h = {v: [1]}; h.v[5] = 2; h", "{'v':[0:1,5:2]}"},
      {"function f() { let a = [1]; a[5] = 2; return a; } f()", "[0:1,5:2]"},
      // A value read from no variable is turned over without a holder.
      {"n = 1; x = [n][4] = 3; x", "3"},
  });
}

// b keeps the plain Array while a moves to an associative one. Both then hold the same inner [1],
// so the conversion must not take the elements away from the Array that b still shows.
TEST_F(Places, ConvertedArrayLeavesOtherHoldersTheirElements) {
  EXPECT_EQ(run("n = 1; a = [n, [n]]; b = a; a[9] = 0; [b, a]"), "[[1,[1]],[0:1,1:[1],9:0]]");
}

// The text has 5 characters in 6 bytes: indexes step over characters, so s[4] is the last one and
// s[5] is undefined, while length gives 6. Stores into a character or into length yield the
// assigned value but leave the text unchanged. In the C++ literals the hex escape ends only
// because 'l' is no hex digit; a letter from a to f there would be swallowed by it.
TEST_F(Places, StringIndexingCountsCharactersAndLengthBytes) {
  expect_all({
      {"s = 'h\xC3\xA9llo'; s[1]", "\"\xC3\xA9\""},
      {"s = 'h\xC3\xA9llo'; s[4]", "\"o\""},
      {"s = 'h\xC3\xA9llo'; s[5]", "undefined"},
      {"s = 'h\xC3\xA9llo'; s.length", "6"},
      {"'\xC3\xA9'.length", "2"},
      {"s = 'abc'; r = s[0] = 'x'; r + s", "\"xabc\""},
      {"s = 'abc'; r = s.length = 1; '' + r + s", "\"1abc\""},
  });
}

TEST_F(Places, ErrorValueMembers) {
  // The name of a caught error is its code, as a text and not a number, hence the quotes.
  EXPECT_EQ(run("try { a = [1]; a[5]; } catch (e) { r = e.name; } r"), "\"2032\"");
  // Only parts of the message are compared, since it carries more than the code and the phrase.
  std::string message = run("try { a = [1]; a[5]; } catch (e) { r = e.message; } r");
  EXPECT_NE(message.find("EVAL ERROR 2032"), std::string::npos) << message;
  EXPECT_NE(message.find("インデックス不正"), std::string::npos) << message;
  // The code has no member of its own, and reading one raises a new error from inside the catch
  // block.
  EXPECT_EQ(run("try { a = [1]; a[5]; } catch (e) { r = e.code; } r"), "ERROR 2035");
}

// ---- stores ----

TEST_F(Places, AssignmentValuesAndConstants) {
  // A const protects the name and not the contents, so c[0] = 2 succeeds. Each operator reports a
  // refused store with its own code, from 2200 for k++ to 2320 for plain assignment. A second var
  // without a value resets x to undefined, where JavaScript would keep 1.
  expect_all({
      {"x = y = 3; '' + x + y", "\"33\""},
      {"var x = 1; var x; x", "undefined"},
      {"{ const c = [1]; c[0] = 2; r = c[0]; } r", "2"},
      {"{ const k = 1; k = 2; }", "ERROR 2320"},
      {"{ const k = 1; k++; }", "ERROR 2200"},
      {"{ const k = 1; --k; }", "ERROR 2230"},
      {"{ const k = 1; k += 1; }", "ERROR 2245"},
      {"{ const k = 1; k -= 1; }", "ERROR 2315"},
      {"{ const k = 1; k |= 1; }", "ERROR 2290"},
      {"undefined = 5", "5"},
  });
}

// Integers are 32 bits wide and wrap: 2147483647 plus 1 gives -2147483648. The four forms raise
// different codes for a value that is no number. A missing member reads as undefined, so h.n++
// fails with 2205 and does not start from zero.
TEST_F(Places, IncrementAndDecrement) {
  expect_all({
      {"x = 2147483647; y = x++; '' + y + ' ' + x", "\"2147483647 -2147483648\""},
      {"x = 1.5; x--; x", "0.5"},
      {"x = 1; y = ++x; '' + y + x", "\"22\""},
      {"x = 1; y = --x; '' + y + x", "\"00\""},
      {"x = 'a'; x++", "ERROR 2205"},
      {"x = 'a'; ++x", "ERROR 2215"},
      {"x = 'a'; x--", "ERROR 2225"},
      {"x = 'a'; --x", "ERROR 2235"},
      {"s = 'abc'; s.length++", "ERROR 2205"},
      {"a = [1, 2]; a[1]++; a", "[1,3]"},
      {"h = {n: 1.5}; ++h.n; h", "{'n':2.5}"},
      {"h = {}; h.n++", "ERROR 2205"},
  });
}

// Two integers divide to an integer, 7 / 2 = 3, and one fractional operand makes it 3.5. The
// remainder of -7 by 2 is 1, where C++ gives -1. The bit line runs 6 & 3 = 2, 2 | 8 = 10, 10 ^ 1 =
// 11. Bit operators refuse fractions with a code per side: 2285 for the right, 2295 for the left.
TEST_F(Places, CompoundAssignments) {
  expect_all({
      {"x = undefined; x += 1", "ERROR 2255"},
      {"x = 2.5; x += 'a'; x", "\"2.5a\""},
      {"x = 'a'; x += 2; x += 1.5; x", "\"a21.5\""},
      {"x = 2147483647; x += 1; x", "-2147483648"},
      {"x = 1; x += 2.5; x", "3.5"},
      {"x = 7; x /= 2; x", "3"},
      {"x = 7.0; x /= 2; x", "3.5"},
      {"x = 7; x /= 0", "ERROR 2330"},
      {"x = -7; x %= 2; x", "1"},
      {"x = 3; x *= '2.0'; x", "6.0"},
      {"x = 6; x &= 3; x |= 8; x ^= 1; x", "11"},
      {"x = 6; x &= 1.5", "ERROR 2285"},
      {"x = 1.5; x &= 1", "ERROR 2295"},
      {"x = [1]; x += 1", "ERROR 2255"},
  });
}

TEST_F(Places, PlainAssignmentEvaluatesTheRightSideFirst) {
  // The right side i is read before the index i++ is.
  EXPECT_EQ(run("a = [0, 0, 0, 0]; i = 2; a[i++] = i; [a, i]"), "[[0,0,2,0],3]");
  // The right side sets x to 3 before x is read, so 3 - 1 = 2; reading x first would give 9.
  EXPECT_EQ(run("x = 10; x -= (x = 3, 1); x"), "2");
  // Likewise 4 | 1 = 5, where the old x would give 10 | 1 = 11.
  EXPECT_EQ(run("x = 10; x |= (x = 4, 1); x"), "5");
}

// The += operator differs from the other compound operators here: it reads the old value before
// the right side runs.
TEST_F(Places, AddAssignEvaluatesTheLeftSideFirst) {
  // The old 1 is kept while the right side sets h.n to 10, so 1 + 5 = 6; the other order would
  // give 15.
  EXPECT_EQ(run("h = {n: 1}; h.n += (h.n = 10, 5); h.n"), "6");
  // The same order for texts: 'a' is read before x becomes 'b', else the result would be "bc".
  EXPECT_EQ(run("x = 'a'; x += (x = 'b', 'c'); x"), "\"ac\"");
}

// The right side yields the Array first, then the index expression overwrites h.v and drops its
// holder. Unless the store holds the value meanwhile, g would receive a freed Array.
TEST_F(Places, TheRightValueSurvivesTheEvaluationOfTheTarget) {
  // h.v's Array is held only by h until the target drops it.
  value_handle g = testing_harness::run_value("n = 5; h = {v: [n]}; g = [0]; g[(h.v = 0, 0)] = h.v; g");
  // The handle is read straight from g's element block, because the printed text can't show a
  // surplus hold.
  value_handle stored = block_as<uint32_t>(cell_as<array_cell>(g)->elements)[0];
  ASSERT_EQ(kind_of(stored), value_kind::array);
  // The holder count sits above the low four bits of the header.
  EXPECT_EQ(*value_header(stored) >> 4, 1);  // held once, by g
  EXPECT_EQ(testing_harness::quoted_text(g), "[[5]]");
}

// Plain assignment to a computed value writes nothing and yields the right side, while the
// compound forms raise. A comma expression passes its last operand on as a place, so (a, b) = 3
// changes b and gives "13". The sum 1 + k is not the const k, so assigning to it does not raise
// 2320.
TEST_F(Places, OnlyNamesElementsAndMembersAreStoredInto) {
  expect_all({
      {"a = 1; b = 2; (a + b) = 3; '' + a + b", "\"12\""},
      {"q = 1; function g() { return q; } g() = 5; q", "1"},
      {"q = 1; function g() { return q; } r = (g() = 5); '' + r + q", "\"51\""},
      {"a = 1; b = 2; (a, b) = 3; '' + a + b", "\"13\""},
      {"a = 1; b = 2; (a + b) += 3", "ERROR 2250"},
      {"a = 1; b = 2; (a + b)++", "ERROR 2205"},
      {"a = 1; b = 2; (a + b) -= 3", "ERROR 2317"},
      {"a = 1; b = 2; (a + b) &= 3", "ERROR 2300"},
      {"{ const k = 1; (1 + k) = 2; r = k; } r", "1"},
      {"{ const k = 1; (1 + k) += 2; }", "ERROR 2250"},
  });
}

// An index expression may run stores and calls of its own, and the outer store must still be
// allowed to create afterwards: next() returns 1 and arr grows to [1,9]. In the last script the
// flag must not stay set either, or the plain read b[5] would not raise 2032.
TEST_F(Places, NestedStoresKeepTheCreatingFlag) {
  EXPECT_EQ(run("arr = [1]; n = 0; function next() { n = n + 1; return n; } arr[next()] = 9; arr"), "[1,9]");
  EXPECT_EQ(run("h = {}; i = 0; h[(i = i + 1, 'k' + i)] = 2; h"), "{'k1':2}");
  // A left side that raises leaves the flag as it was.
  EXPECT_EQ(run("a = [1]; b = [1]; try { a[b[7]] = 1; } catch (e) {} b[5]"), "ERROR 2032");
}

TEST_F(Places, AddAssignFindsItsMemberAfterTheHashGrew) {
  // While the += is pending, f adds 30 members to h, which makes 31, so the place of h.a must be
  // found again before 1 + 1 is stored.
  EXPECT_EQ(run("function f() { for (i = 0; i < 30; i++) h['m' + i] = i; return 1; }"
                "h = {a: 1}; h.a += f(); '' + h.a + ' ' + h.length + ' ' + h.m29"),
            "\"2 31 29\"");
  // Here f turns the Array associative between the read of a[1] and its store: 2 + 1 = 3 has to
  // arrive under key 1.
  EXPECT_EQ(run("function f() { a[40] = 0; return 1; } a = [1, 2]; a[1] += f(); a[1]"), "3");
}

// The assignment to j[40] turns j associative while another store into j is under way, from the
// right side or from the index. Take j[0] += (j[40] = 5, 1): 1 is read, j changes its form, and 2
// must land under key 0 of the new form. Plain assignment may still create key 41 afterwards, but
// ++ on the absent key 2 raises 2032.
TEST_F(Places, StoresFollowAnArrayTurnedAssociativeWhileTheyRun) {
  expect_all({
      {"j = [1, 2]; j[0] += (j[40] = 5, 1); j", "[0:2,1:2,40:5]"},
      {"function f() { var j = [1, 2]; j[0] += (j[40] = 5, 1); return j; } f()", "[0:2,1:2,40:5]"},
      {"j = ['a']; j[0] += (j[40] = 5, 'b'); j", "[0:\"ab\",40:5]"},
      {"j = [1, 2]; j[0] -= (j[40] = 5, 1); j", "[0:0,1:2,40:5]"},
      {"j = [1, 2]; j[0] *= (j[40] = 5, 3); j", "[0:3,1:2,40:5]"},
      {"j = [1, 2]; j[0] |= (j[40] = 5, 4); j", "[0:5,1:2,40:5]"},
      {"j = [1, 2]; j[(j[40] = 5, 0)] = 7; j", "[0:7,1:2,40:5]"},
      {"j = [1, 2]; j[(j[40] = 5, 41)] = 6; j", "[0:1,1:2,40:5,41:6]"},
      {"j = [1, 2]; j[(j[40] = 5, 0)] += 1; j", "[0:2,1:2,40:5]"},
      {"j = [1, 2]; j[(j[40] = 5, 0)] ^= 3; j", "[0:2,1:2,40:5]"},
      {"j = [1, 2]; j[(j[40] = 5, 0)] /= 2; j", "[0:0,1:2,40:5]"},
      {"j = [1, 2]; r = j[(j[40] = 5, 0)]++; [r, j]", "[1,[0:2,1:2,40:5]]"},
      {"j = [1, 2]; r = ++j[(j[40] = 5, 1)]; [r, j]", "[3,[0:1,1:3,40:5]]"},
      {"j = [1, 2]; r = j[(j[40] = 5, 0)]--; [r, j]", "[1,[0:0,1:2,40:5]]"},
      {"j = [1, 2]; r = --j[(j[40] = 5, 1)]; [r, j]", "[1,[0:1,1:1,40:5]]"},
      {"j = [1, 2]; j[(j[40] = 5, 2)]++", "ERROR 2032"},
      {"h = {v: [1, 2]}; h.v[0] += (h.v[40] = 5, 1); h", "{'v':[0:2,1:2,40:5]}"},
      {"m = [[1, 2]]; m[0][0] += (m[0][40] = 5, 1); m", "[[0:2,1:2,40:5]]"},
      // The outer Array is turned first; the inner one is then read from it.
      {"m = [[1, 2]]; m[0][0] += (m[40] = 0, m[0][40] = 5, 1); m", "[0:[0:2,1:2,40:5],40:0]"},
      // An Array turned where another variable holds it stays the first
      // variable's value, and takes the store.
      {"j = [1, 2]; k = j; j[0] += (k[40] = 5, 1); [j, k]", "[[2,2],[0:1,1:2,40:5]]"},
      {"j = [1, 2]; k = j; j[(k[40] = 5, 0)] = 7; [j, k]", "[[7,2],[0:1,1:2,40:5]]"},
      // A variable given a new value meanwhile: the store reaches the old one.
      {"j = [1, 2]; k = j; j[0] += (j = 0, 1); [j, k]", "[0,[2,2]]"},
  });
}

TEST_F(Places, AddAssignKeepsItsContainerAlive) {
  // The right side overwrites h, the only variable holding the Hash, before "ab" is stored into
  // it. The Hash has to live until then; the final 0 shows that h did change.
  EXPECT_EQ(run("n = 1; h = {s: 'a'}; r = (h.s += (h = 0, 'b')); '' + r + h"), "\"ab0\"");
}

TEST_F(Places, AStoreThroughAPlaceThatIsGoneIsRefused) {
  // The script leaves a as a global, so the C++ code below can look up its handle by name.
  EXPECT_EQ(run("a = [1, 2, 3]; a"), "[1,2,3]");
  value_handle a = variable_table.slots[global_find(atom_intern_text("a", 1))].value;
  // A place record for index 2 of a, built by hand. It must resolve once while the element exists,
  // or the later nullptr would prove nothing.
  value_ptr_record place = {place_type::array_element, 2, cell_as<array_cell>(a)->elements, nullptr, a, 0};
  EXPECT_NE(place_resolve(place), nullptr);
  cell_as<array_cell>(a)->count = 2;  // as if an element had been removed
  EXPECT_EQ(place_resolve(place), nullptr);
  // A place that has gone makes the store return false, whereas the zeroed record below raises a
  // script error.
  EXPECT_FALSE(place_store(place, integer_create(5)));
  value_ptr_record none = {};
  EXPECT_THROW(place_store(none, h_undefined), script_jump);
}

// Building the Hash directly from pairs reaches the limit without tens of thousands of script
// stores. At 65525 members a new name raises 1435, and the length read afterwards shows that the
// refused store left no trace.
TEST_F(Places, HashRefusesMoreMembersThanItsCountHolds) {
  std::vector<value_pair> pairs(hash_member_limit);
  char name[16];
  for (uint32_t i = 0; i < hash_member_limit; i++) {
    // snprintf returns the length without the closing NUL, which is the length the atom needs.
    // Sixteen bytes suffice: 'm', at most ten digits and the NUL.
    int n = std::snprintf(name, sizeof name, "m%u", i);
    pairs[i] = {atom_intern_text(name, static_cast<uint32_t>(n)), h_undefined};
  }
  var_set(atom_intern_text("big", 3), value_retain(hash_create(pairs.data(), hash_member_limit)));
  EXPECT_EQ(run("big.m65524 = 1; big.length"), "65525");
  EXPECT_EQ(run("big.extra = 1"), "ERROR 1435");
  EXPECT_EQ(run("big.length"), "65525");
}

TEST_F(Places, LongKeysAreRefused) {
  // A text may grow to 300 characters; it is its use as a key that raises 1005.
  EXPECT_EQ(run("k = ''; for (i = 0; i < 300; i++) k += 'x'; h = {}; h[k] = 1"), "ERROR 1005");
}

// A var named like a parameter shares its slot, so the read finds 5 and not the argument 1.
// Without a value it clears the slot to undefined, where JavaScript would keep the argument.
TEST_F(Places, VarInsideACallWritesTheSlotThatReadsFind) {
  EXPECT_EQ(run("function f(x) { var x = 5; return x; } f(1)"), "5");
  EXPECT_EQ(run("function f(x) { var x; return x; } f(1)"), "undefined");
}

}  // namespace

// Method calls on a Hash through scripts: member functions before the
// built-in methods, and keys, toString, clear, delete, get, has, set and
// forEach.
#include "builtins/hash_methods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/calls.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;
using testing_harness::run_value;

// Checks method calls on hashes by running scripts and comparing the printed result. A call looks
// first for a member that holds a function, then for a built-in method, and the tables cover both
// steps with their argument checks. Tests that need more than text compare handles, use counts,
// capacities or the cells in use. Several rows change the hash or throw while forEach is running,
// since the callback works on the live hash.
class HashMethods : public testing_harness::ScriptTest {
 protected:
  // GoogleTest calls SetUp after the constructor, so the flag is already set by then.
  HashMethods() { run_phase = true; }
};

TEST_F(HashMethods, MembersThatHoldFunctionsComeFirst) {
  // A member hides the built-in method of the same name only if it holds a function: {keys: 5}
  // still lists its keys. Surplus arguments are dropped, missing ones are undefined, and defaults
  // apply, so plus(1) gives 5 + 1 + 2 = 8. With mk().f() the hash is a temporary that has to
  // outlive the call, and in one row it is the result itself.
  const script_case cases[] = {
      {"var h = {keys: function () { return 1; }}; h.keys()", "1"},
      {"var h = {a: 1, b: 2}; h.keys()", "[\"a\",\"b\"]"},
      {"var h = {get: function (k) { return 'own ' + k; }}; h.get('x')", "\"own x\""},
      {"var o = {n: 5, plus: function (a, b = 2) { return this.n + a + b; }}; o.plus(1)", "8"},
      {"var o = {f: function (a) { return a; }}; o.f(1, 2, 3)", "1"},
      {"var o = {f: function (a, b) { return b; }}; o.f(1)", "undefined"},
      {"var h = {keys: 5}; h.keys()", "[\"keys\"]"},
      {"function mk() { return {f: function () { return 1; }}; } mk().f()", "1"},
      {"function mk() { return {k: 3, f: function () { return this; }}; } mk().f().k", "3"},
      {"function mk() { return {k: [3], f: function () { return this.k; }}; } mk().f()", "[3]"},
      {"var o = {f: function () { var r = [1, 2]; return r; }}; o.f()", "[1,2]"},
  };
  expect_all(cases);
}

TEST_F(HashMethods, MethodLookupAndCounts) {
  // An unknown method raises 2347. A missing argument raises 2450, as does one too many for get,
  // while too many for forEach raise 2455.
  const script_case cases[] = {
      {"({}).foo()", "ERROR 2347"},
      {"({}).get()", "ERROR 2450"},
      {"({}).get(1, 2)", "ERROR 2450"},
      {"({}).forEach()", "ERROR 2450"},
      {"({}).forEach(1, 2, 3)", "ERROR 2455"},
      {"({a: 1}).toStringclear()", "\"{a:1}\""},
      {"({a: 1}).ring()", "\"{a:1}\""},
      {"({a: 1}).ys()", "[\"a\"]"},
  };
  expect_all(cases);
}

TEST_F(HashMethods, GetSetHas) {
  // set returns the value it stored and replaces an existing member in place. Reading a missing
  // member gives undefined and raises nothing. Numbers and arrays are refused as keys with 2425,
  // but true is accepted. Members set by method and by property are the same, in both directions.
  const script_case cases[] = {
      {"var h = {}; h.set('a', 1)", "1"},
      {"var h = {}; h.set('a', 1); h.get('a')", "1"},
      {"var h = {a: 1}; h.set('a', [2]); h", "{'a':[2]}"},
      {"var h = {}; h.get('b')", "undefined"},
      {"var h = {b: 2}; h.has('b')", "true"},
      {"var h = {b: 2}; h.has('c')", "false"},
      {"var h = {}; h.get(5)", "ERROR 2425"},
      {"var h = {}; h.set(5, 1)", "ERROR 2425"},
      {"var h = {}; h.has(1.5)", "ERROR 2425"},
      {"var h = {}; h.delete([1])", "ERROR 2425"},
      {"var h = {}; h.set(true, 1); h.get(true)", "1"},
      {"var h = {}; h.set('x', 3); h.x", "3"},
      {"var h = {}; h.y = 4; h.get('y')", "4"},
  };
  expect_all(cases);
}

TEST_F(HashMethods, ElevenNewMembersAreAllKept) {
  // Starts from an empty hash, so the members have to fit through growth alone. The expected text
  // also fixes the order, which is that of insertion.
  EXPECT_EQ(run("var h = {}; var n = ['a','b','c','d','e','f','g','h','i','j','k'];"
                " for (var i = 0; i < 11; i++) h.set(n[i], i); h"),
            "{'a':0,'b':1,'c':2,'d':3,'e':4,'f':5,'g':6,'h':7,'i':8,'j':9,'k':10}");
}

TEST_F(HashMethods, GetGivesTheHeldValue) {
  value_handle v = run_value("var a = [1]; var h = {m: a}; h.get('m')");
  // The handle is the one in the slot of a, so neither building the hash nor get copies the array.
  EXPECT_EQ(v, variable_table.slots[global_find(atom_intern_text("a", 1))].value);
}

TEST_F(HashMethods, Delete) {
  // Deleting a missing member gives false and raises nothing. The members that remain keep their
  // order, and one set afterwards goes to the end.
  const script_case cases[] = {
      {"var h = {a: 1}; [h.delete('a'), h.delete('a')]", "[true,false]"},
      {"var h = {a: 1, b: 2, c: 3, d: 4}; h.delete('b'); h", "{'a':1,'c':3,'d':4}"},
      {"var h = {a: 1, b: 2}; h.delete('b'); h.set('e', 5); h", "{'a':1,'e':5}"},
  };
  expect_all(cases);
}

TEST_F(HashMethods, ClearReleasesTheValues) {
  value_handle kept = run_value("var v = [1]; var h = {x: v, y: [2]}; v");
  int held = value_count(kept);
  EXPECT_EQ(run("h.clear()"), "undefined");
  // The array is held by both v and h.x, and clear gives up exactly the hash's share. The handle
  // in kept stays valid because v still holds the array.
  EXPECT_EQ(value_count(kept), held - 1);
  EXPECT_EQ(run("v"), "[1]");
  EXPECT_EQ(run("h"), "{}");
  EXPECT_EQ(run("h.set('z', 1); h"), "{'z':1}");
  // Starts the cell count on a fresh engine, without the variables of the scripts above.
  SetUp();
  run("function work() { for (var i = 0; i < 500; i++) { var h = {x: [i], y: 'a' + i}; h.clear(); } }");
  run("work()");
  int32_t before = cells_used();
  run("work()");
  EXPECT_LE(cells_used() - before, 4);
}

TEST_F(HashMethods, KeysAndToString) {
  // Keys come in insertion order, not sorted. In toString the keys of the hash itself are bare,
  // while those of a nested hash stand in single quotes.
  const script_case cases[] = {
      {"({}).keys()", "[]"},
      {"({b: 1, a: 2}).keys()", "[\"b\",\"a\"]"},
      {"typeof ({b: 1}).keys()[0]", "\"string\""},
      {"({s: 'x'}).toString()", "\"{s:\"x\"}\""},
      {"({}).toString()", "\"{}\""},
      {"({n: 1, h: {k: 'v'}, a: [1, 'b']}).toString()", "\"{n:1,h:{'k':\"v\"},a:[1,\"b\"]}\""},
  };
  expect_all(cases);
}

TEST_F(HashMethods, KeysCapacity) {
  value_handle v = run_value("({a: 1, b: 2, c: 3}).keys()");
  ASSERT_EQ(kind_of(v), value_kind::array);
  // Room for the 3 keys and 10 more.
  EXPECT_EQ(cell_as<array_cell>(v)->capacity, 13u);
  value_discard(v);
}

TEST_F(HashMethods, ForEach) {
  // The callback takes value, key and hash, and a second argument to forEach becomes this.
  // Deleting b during the first pass leaves a and c to visit, and members added on the way are
  // visited too: k1 and k2 bring n to 3. Setting m to 0 carries over into the next pass, hence
  // "objectnumber". The callback must declare three parameters without defaults: other counts
  // raise 2430, and a default raises 2435, 2440 or 2445 by its position.
  const script_case cases[] = {
      {"var out = ''; ({a: 1, b: 2}).forEach(function (v, k, m) { out += k + '=' + v + ';'; });"
       " out",
       "\"a=1;b=2;\""},
      {"var t = ''; ({a: 1}).forEach(function (v, k, m) { t = typeof k; }); t", "\"string\""},
      {"var h = {a: 1}; var same; h.forEach(function (v, k, m) { same = m === h; }); same",
       "true"},
      {"var acc = {n: 0}; var add = function (v, k, m) { this.n = this.n + v; };"
       " ({a: 1, b: 2}).forEach(add, acc); acc.n",
       "3"},
      {"var r = ({a: 1}).forEach(function (v, k, m) { return 5; }); r", "undefined"},
      {"var n = 0; ({a: 1, b: 2, c: 3}).forEach(function (v, k, m) { var x = [v]; n += x[0]; });"
       " n",
       "6"},
      {"var h = {a: 1, b: 2, c: 3}; var seen = '';"
       " h.forEach(function (v, k, m) { seen += k; m.delete('b'); }); seen",
       "\"ac\""},
      {"var h = {a: 1}; var n = 0;"
       " h.forEach(function (v, k, m) { n++; if (n < 3) m.set('k' + n, n); }); n",
       "3"},
      {"var ms = ''; ({a: 1, b: 2}).forEach(function (v, k, m) { ms += typeof m; m = 0; }); ms",
       "\"objectnumber\""},
      {"({a: 1}).forEach(function (v, k) { })", "ERROR 2430"},
      {"({a: 1}).forEach(5)", "ERROR 2430"},
      {"({a: 1}).forEach(function (v = 1, k, m) { })", "ERROR 2435"},
      {"({a: 1}).forEach(function (v, k = 1, m) { })", "ERROR 2440"},
      {"({a: 1}).forEach(function (v, k, m = 1) { })", "ERROR 2445"},
      {"var r = 'none'; try { ({a: 1}).forEach(function (v, k, m) { throw 'x' + v; }); }"
       " catch (e) { r = e; } r",
       "\"x1\""},
  };
  expect_all(cases);
}

TEST_F(HashMethods, ForEachInsideAFunctionKeepsTheCallersScope) {
  // The callback doubles the values, so self.t becomes 2 + 4 = 6. The return statement then reads
  // total, self and h, which works only if the locals of f are visible again after forEach.
  EXPECT_EQ(run("function f(h) { var total = 0; var self = {t: 0};"
                " var add = function (v, k, m) { var d = v * 2; this.t = this.t + d; };"
                " h.forEach(add, self);"
                " return [total, self.t, h.a]; } f({a: 1, b: 2})"),
            "[0,6,1]");
  expect_top_level();
}

TEST_F(HashMethods, MemberCallsAndForEachFreeTheirTemporaries) {
  // Each pass makes a temporary hash from mk(), a local array that f returns and nobody keeps, and
  // arrays local to the callback. One lost cell per pass would exceed the bound of 4 by far.
  run("function mk() { return {f: function (a) { var l = [a]; return l; }}; }"
      " function work() { for (var i = 0; i < 500; i++) {"
      " mk().f(i);"
      " ({a: [i], b: 'x'}).forEach(function (v, k, m) { var c = [v, k]; }); } }");
  run("work()");
  int32_t before = cells_used();
  run("work()");
  EXPECT_LE(cells_used() - before, 4);
  expect_top_level();
}

TEST_F(HashMethods, GrowthStopsAtTheMemberLimit) {
  // Filling the hash directly avoids running a script for each member. The pairs share one name,
  // which is enough because only the count matters for the limit.
  std::vector<value_pair> pairs(hash_member_limit, value_pair{atom_value, h_undefined});
  value_handle h = hash_create(pairs.data(), static_cast<int32_t>(pairs.size()));
  // The global holds the hash, so the scripts can reach it as h and the cell can still be read
  // after the error.
  global_append(atom_intern_text("h", 1), value_retain(h));
  EXPECT_EQ(run("h.set('value', 1)"), "1");  // an existing member is replaced
  EXPECT_EQ(run("h.set('other', 1)"), "ERROR 1435");
  // Neither call changed the count: the first replaced a member and the second was refused before
  // adding one.
  EXPECT_EQ(cell_as<hash_cell>(h)->count, hash_member_limit);
}

}  // namespace
}  // namespace zolk

// Built-in method tables: rows, substring lookup, argument counts and errors.
#include "builtins/method_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

// Columns are looked up by text, by atom and together with an argument count, and every failure is
// turned into a short string for comparison. The name table and the other engine state are global,
// so they are emptied first; atoms of an earlier test would otherwise still be there.
class MethodTables : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    names_reset();
    frames_reset();
    journal_reset();
  }

  // "ok", or the raised error's code and message (without the head).
  static std::string outcome(const std::function<void()>& f) {
    testing_harness::raised_jump r = testing_harness::raised_by(f);
    if (!r.raised) return "ok";
    // The text up to and including " : " is the head and is dropped. What remains is joined to the
    // code, as in "2120 引数の個数不正".
    return r.code + " " + r.message.substr(r.message.find(" : ") + 3);
  }
};

TEST_F(MethodTables, RowsArePaddedToTheirWidth) {
  // Eight names of eight characters each. "toString" fills its column, so it runs straight into
  // "clear" with no blank between them.
  EXPECT_STREQ(hash_family.method_table,
               "keys    toStringclear   delete  get     has     set     forEach ");
  EXPECT_EQ(std::string(math_family.method_table, 16), "abs     ceil    ");
  EXPECT_EQ(std::strlen(date_family.method_table), 39u * 20u);
  // Columns 26 to 32 are blank, 7 * 20 = 140 characters. They keep the names behind them at their
  // numbers, such as toDateString at 33.
  EXPECT_EQ(std::string(date_family.method_table + 26 * 20, 7 * 20), std::string(140, ' '));
  // Both families use the same table, so a name has the same column in either; their error codes
  // still differ.
  EXPECT_EQ(assoc_family.method_table, array_family.method_table);
}

TEST_F(MethodTables, AnyPartOfANameSelectsTheFirstColumnHoldingIt) {
  // The name is searched as a substring of the padded row, and the column is the position divided
  // by the width. "toStringclear" starts at 8 in a row of width 8 and so gives column 1, though it
  // spans two names. Because the first hit counts, the order of the names matters: "match" gives
  // 24 and not the 25 of "matchAll".
  struct lookup_case {
    const method_family* family;
    const char* name;
    uint32_t column;
  } cases[] = {
      {&string_family, "match", 24},
      {&string_family, "matchAll", 25},
      {&string_family, "at", 2},
      {&array_family, "at", 0},
      {&array_family, "splice", 16},
      {&hash_family, "toStringclear", 1},
      {&hash_family, "forEach", 7},
      {&number_static_family, "parse", 0},
      {&math_family, "ma", 8},
      {&date_family, "getUTCSeconds", 25},
      {&date_family, "getUTCMilliseconds", 22},
      {&date_family, "toJSON", 37},
      {&date_family, "toDateString", 33},
      {&string_family, "trimRight", 27},
      {&object_static_family, "keys", 0},
      {&date_static_family, "UTC", 2},
      {&regexp_property_family, "lastIndex", 8},
      {&regexp_property_family, "Case", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(method_column(*c.family, c.name), c.column) << c.name;
}

TEST_F(MethodTables, AnAtomsColumnIsTheColumnOfItsText) {
  const struct {
    const method_family* family;
    const char* name;
  } cases[] = {{&array_family, "push"}, {&assoc_family, "push"}, {&array_family, "at"},
               {&string_family, "at"},  {&string_family, "matchAll"}, {&hash_family, "forEach"},
               {&date_family, "getUTCSeconds"}, {&regexp_family, "test"}};
  // The first round looks each atom up, and the second has to give the same columns for atoms
  // already seen. "at" is asked of two families, with column 0 in one and 2 in the other, so a
  // remembered column may be used only for its own family.
  for (int round = 0; round < 2; round++) {
    for (const auto& c : cases) {
      name_atom atom = atom_intern_text(c.name, static_cast<uint32_t>(std::strlen(c.name)));
      EXPECT_EQ(method_column_of_atom(*c.family, atom, c.name), method_column(*c.family, c.name))
          << c.name;
    }
  }
  // Not found: raised every time, nothing remembered.
  name_atom nowhere = atom_intern_text("nowhere", 7);
  for (int round = 0; round < 2; round++)
    EXPECT_EQ(outcome([&] { method_column_of_atom(array_family, nowhere, "nowhere"); }),
              "2570 Arrayのメソッド名不正");
}

TEST_F(MethodTables, AnAtomOfAnEmptiedNameTableIsLookedUpAfresh) {
  name_atom push = atom_intern_text("push", 4);
  EXPECT_EQ(method_column_of_atom(array_family, push, "push"), 7u);
  // After the reset the next name interned gets the atom that "push" had. A column remembered from
  // before would wrongly give 7 for "pop", so emptying the table has to make remembered columns
  // invalid.
  names_reset();
  name_atom pop = atom_intern_text("pop", 3);
  ASSERT_EQ(pop, push);  // the same atom, another name
  EXPECT_EQ(method_column_of_atom(array_family, pop, "pop"), 6u);
}

TEST_F(MethodTables, NamesNotInARowRaiseTheFamilysError) {
  // Each family raises its own code. For arrays and associative arrays the message is the same, so
  // only 2570 or 2552 tells which one was asked.
  struct missing_case {
    const method_family* family;
    const char* name;
    const char* expected;
  } cases[] = {
      {&string_family, "toString", "2820 Stringのメソッド名不正"},
      {&array_family, "map", "2570 Arrayのメソッド名不正"},
      {&assoc_family, "map", "2552 Arrayのメソッド名不正"},
      {&regexp_family, "match", "5070 正規表現のメソッド名不正"},
      {&date_family, "getYear", "5575 DATEのメソッド名不正"},
      {&hash_family, "size", "2347 HASHのメソッド名不正"},
      {&math_family, "foo", "2115 Mathのメソッド名不正"},
      {&number_static_family, "isNaN", "2125 NUMBERのメソッド名不正"},
      {&string_static_family, "raw", "2095 STRINGのメソッド名不正"},
      {&object_static_family, "values", "2100 OBJECTのメソッド名不正"},
      {&date_static_family, "today", "2085 DATEのメソッド名不正"},
      {&regexp_property_family, "size", "5080 正規表現プロパティ不正"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { method_column(*c.family, c.name); }), c.expected) << c.name;
}

TEST_F(MethodTables, ArgumentCountsFollowTheEncodings) {
  // Families differ in how finely they report: Math gives 2120 for too few and too many alike,
  // while fill on an array gives 2575 for none and 2580 for four. A method with an exact count
  // uses the first code in both directions, as getDate does with 5580. min with 11 and splice with
  // 12 arguments pass, since they take a long list.
  struct count_case {
    const method_family* family;
    const char* name;
    int32_t count;
    const char* expected;
  } cases[] = {
      {&math_family, "random", 1, "2120 引数の個数不正"},
      {&math_family, "min", 0, "2120 引数の個数不正"},
      {&math_family, "min", 11, "ok"},
      {&math_family, "pow", 3, "2120 引数の個数不正"},
      {&array_family, "splice", 12, "ok"},
      {&array_family, "fill", 4, "2580 引数の個数不正"},
      {&array_family, "fill", 0, "2575 引数の個数不正"},
      {&array_family, "keys", 1, "2575 引数の個数不正"},  // an exact count: the too-few code
      {&array_family, "join", 0, "ok"},
      {&assoc_family, "push", 0, "2555 引数の個数不正"},
      {&string_family, "localeCompare", 4, "2830 引数の個数不正"},
      {&string_family, "replace", 1, "2825 引数の個数不正"},
      {&regexp_family, "exec", 2, "5075 引数の個数不正"},
      {&regexp_family, "toString", 0, "ok"},
      {&date_family, "getDate", 1, "5580 DATEのメソッドで引数不正"},
      {&date_family, "setHours", 5, "5585 DATEのメソッドで引数不正"},
      {&hash_family, "set", 3, "2450 引数の個数不正"},
      {&hash_family, "forEach", 3, "2455 引数の個数不正"},
      {&number_static_family, "parseInt", 0, "2130 引数の個数不正"},
      {&number_static_family, "parseInt", 3, "2135 引数の個数不正"},
      {&string_static_family, "fromCharCode", 0, "2097 引数の個数不正"},
      {&object_static_family, "keys", 2, "2105 引数の個数不正"},
      {&date_static_family, "UTC", 0, "2090 引数の個数不正"},
      {&date_static_family, "UTC", 8, "2093 引数の個数不正"},
      {&date_static_family, "now", 0, "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { method_lookup(*c.family, c.name, c.count); }), c.expected)
        << c.name << " with " << c.count;
}

TEST_F(MethodTables, AssociativeArraysLackSomeArrayMethodsAfterTheCountCheck) {
  // The count is checked before the method is refused: two arguments to sort raise 2560, and only
  // a fitting count gets as far as 2565. Swapping the two checks would change the code that a
  // script sees.
  EXPECT_EQ(outcome([] { assoc_method_find("sort", 2); }), "2560 引数の個数不正");
  EXPECT_EQ(outcome([] { assoc_method_find("sort", 0); }), "2565 Arrayのメソッド名不正");
  EXPECT_EQ(outcome([] { assoc_method_find("reverse", 0); }), "2565 Arrayのメソッド名不正");
}

}  // namespace
}  // namespace zolk

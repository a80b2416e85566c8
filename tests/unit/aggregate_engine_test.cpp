// The aggregate engine fed with synthetic rows: the layouts, control break,
// groups found by text, the folds and the counts of large inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "database/aggregate_engine.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "script_harness.h"

namespace zolk {
namespace {

using testing_harness::quoted_text;
using testing_harness::raised_by;

// The code of the error a call raised, or "".
template <typename F>
std::string error_of(F&& f) {
  return raised_by(f).code;
}

// A cell of a synthetic row: an Integer, a Float, a text or NULL.
struct cell {
  uint16_t type;
  int32_t integer = 0;
  double number = 0;
  std::string text;
};
cell I(int32_t v) { return {slot_integer, v, 0, ""}; }
cell F(double v) { return {slot_float, 0, v, ""}; }
cell T(const std::string& v) { return {slot_text, 0, 0, v}; }
cell N() { return {slot_null, 0, 0, ""}; }

// One aggregate statement's state: columns, group order, rows, result text.
class feed {
 public:
  feed& key(int32_t column) {
    s_.key_columns[s_.key_count++] = column;
    return *this;
  }
  feed& group(int32_t column) {
    s_.group_columns[s_.group_column_count++] = column;
    return *this;
  }
  feed& fold(name_atom function, int32_t column) {
    s_.functions[s_.aggregate_count] = function;
    s_.aggregate_columns[s_.aggregate_count++] = column;
    return *this;
  }
  feed& total(int32_t column) {
    s_.total_column = column;
    return *this;
  }
  feed& total_count() {
    s_.total_count_asked = true;
    return *this;
  }
  // One group of the order, its parts as get_key_str writes them.
  feed& order(const std::string& parts) {
    text_buffer_append(&s_.group_key_text, "(", 1);
    text_buffer_append(&s_.group_key_text, parts.data(), static_cast<uint32_t>(parts.size()));
    text_buffer_append(&s_.group_key_text, ")", 1);
    s_.group_count++;
    ordered_ = true;
    return *this;
  }
  feed& layout(int l) {
    forced_layout_ = l;
    return *this;
  }
  void start(int32_t columns) {
    int l = (ordered_ ? 1 : 0) + (s_.group_column_count > 0 ? 2 : 0) + (s_.key_count > 0 ? 4 : 0);
    s_.layout = static_cast<uint16_t>(forced_layout_ >= 0 ? forced_layout_ : l);
    aggregate_setup(&s_, columns);
    columns_ = columns;
  }
  // Fills the row slots from texts kept in this feed until the next row.
  void add(std::initializer_list<cell> cells) {
    texts_.assign(cells.begin(), cells.end());
    int32_t c = 0;
    for (const cell& v : texts_) {
      aggregate_slot& slot = s_.row()[c++];
      slot = {};
      slot.type = v.type;
      if (v.type == slot_integer) slot.value.integer = v.integer;
      if (v.type == slot_float) slot.value.number = v.number;
      if (v.type == slot_text) {
        slot.value.text = v.text.c_str();
        slot.count = static_cast<uint32_t>(v.text.size());
      }
    }
    aggregate_add_row(&s_);
    for (cell& v : texts_) v.text.assign(v.text.size(), '#');  // the caller's buffer moves on
  }
  std::string finish() {
    aggregate_build_rows(&s_);
    return quoted_text(aggregate_result_array(&s_));
  }
  aggregate_state& state() { return s_; }

 private:
  aggregate_state s_;
  std::vector<cell> texts_;
  bool ordered_ = false;
  int forced_layout_ = -1;
  int32_t columns_ = 0;
};

class AggregateEngineTest : public testing_harness::ScriptTest {};

// Rows (key, group, value): (A, g1, 1), (A, g2, 2), (B, g1, 3), summed.
std::string by_layout(int layout) {
  feed f;
  if (layout & 4) f.key(0);
  if (layout & 2) f.group(1);
  if (layout & 1) f.order("g1");
  f.fold(atom_sum, 2).layout(layout);
  f.start(3);
  f.add({T("A"), T("g1"), I(1)});
  f.add({T("A"), T("g2"), I(2)});
  f.add({T("B"), T("g1"), I(3)});
  return f.finish();
}

TEST_F(AggregateEngineTest, EveryLayout) {
  const char* expected[] = {
      R"x([["","",6]])x",
      "ERROR 6435",
      R"x([["","(g1)(g2)",[4,2]]])x",
      R"x([["","(g1)",4]])x",
      R"x([["A","",3],["B","",3]])x",
      "ERROR 6435",
      R"x([["A","(g1)(g2)",[1,2]],["B","(g1)",3]])x",
      R"x([["A","(g1)",1],["B","(g1)",3]])x",
  };
  for (int layout = 0; layout < 8; layout++) {
    fresh_engine();
    std::string got;
    std::string error = error_of([&] { got = by_layout(layout); });
    EXPECT_EQ(error.empty() ? got : "ERROR " + error, expected[layout]) << "layout " << layout;
  }
}

TEST_F(AggregateEngineTest, NoRowsGiveTheStartValues) {
  feed f;
  f.fold(atom_count, -1).fold(atom_sum, 0).fold(atom_average, 0).fold(atom_max, 0).fold(atom_min, 0).fold(atom_value, 0);
  f.start(1);
  EXPECT_EQ(f.finish(), R"x([["","",[0,0,0.0,-2147483632,2147483632,0]]])x");
  feed k;
  k.key(0).fold(atom_sum, 0);
  k.start(1);
  EXPECT_EQ(k.finish(), "[]");
}

TEST_F(AggregateEngineTest, ControlBreakByKey) {
  feed f;
  f.key(0).fold(atom_count, -1);
  f.start(1);
  f.add({T("A")});
  f.add({T("B")});
  f.add({T("A")});
  f.add({N()});
  f.add({N()});
  EXPECT_EQ(f.finish(), R"x([["A","",1],["B","",1],["A","",1],["","",1],["","",1]])x");
  // Key values joined without a separator, Floats in "%g".
  feed j;
  j.key(0).key(1).key(2).fold(atom_count, -1);
  j.start(3);
  j.add({T("A"), I(12), F(2.5)});
  j.add({T("A"), I(12), F(2.5)});
  j.add({T("A"), N(), F(1e20)});
  EXPECT_EQ(j.finish(), R"x([["A122.5","",2],["A1e+20","",1]])x");
}

TEST_F(AggregateEngineTest, Folds) {
  feed f;
  f.fold(atom_sum, 0).fold(atom_max, 0).fold(atom_min, 0).fold(atom_average, 0).fold(atom_value, 1).fold(atom_count, -1);
  f.start(2);
  f.add({I(1), T("first")});
  f.add({F(2.5), N()});
  f.add({N(), T("last")});
  f.add({I(3), T("kept")});
  // Integer and Float mixed: a Float from the first Float on; max and min
  // take the type of the value that replaces them; the average of the
  // non-NULL values; the value of the latest row, its text kept.
  EXPECT_EQ(f.finish(), R"x([["","",[6.5,3,1,2.1666666667,"kept",4]]])x");
  feed a;
  a.fold(atom_average, 0).fold(atom_max, 1).fold(atom_min, 1);
  a.start(2);
  a.add({I(1), F(-3e9)});
  a.add({I(2), F(3e9)});
  // The average of Integers is their truncated quotient; values beyond the
  // start values of max and min do not replace them only when below them.
  EXPECT_EQ(a.finish(), R"x([["","",[1.0,3000000000.0,-3000000000.0]]])x");
  feed below;
  below.fold(atom_max, 0);
  below.start(1);
  below.add({F(-3e9)});
  EXPECT_EQ(below.finish(), R"x([["","",-2147483632]])x");
  feed wrap;
  wrap.fold(atom_sum, 0);
  wrap.start(1);
  wrap.add({I(2147483647)});
  wrap.add({I(1)});
  EXPECT_EQ(wrap.finish(), R"x([["","",-2147483648]])x");
}

TEST_F(AggregateEngineTest, TextNumbers) {
  struct text_case {
    const char* text;
    const char* sum;
  };
  const text_case cases[] = {
      {"12", R"x([["","",12]])x"},
      {"   12", R"x([["","",12]])x"},
      {"12 ", "ERROR 6355"},
      {"", R"x([["","",0]])x"},
      {"0.0", R"x([["","",0]])x"},
      {"3.0000001", R"x([["","",3]])x"},
      {"2.9999999", R"x([["","",2.9999999]])x"},
      {"-3.0000001", R"x([["","",-3]])x"},
      {"5000000000", R"x([["","",5000000000.0]])x"},
      {"x", "ERROR 6355"},
  };
  for (const text_case& c : cases) {
    fresh_engine();
    std::string got;
    std::string error = error_of([&] {
      feed f;
      f.fold(atom_sum, 0);
      f.start(1);
      f.add({T(c.text)});
      got = f.finish();
    });
    EXPECT_EQ(error.empty() ? got : "ERROR " + error, c.sum) << c.text;
  }
  fresh_engine();
  EXPECT_EQ(error_of([] {
              feed f;
              f.fold(atom_max, 0);
              f.start(1);
              f.add({T("x")});
            }),
            "6360");
  EXPECT_EQ(error_of([] {
              feed f;
              f.fold(atom_min, 0);
              f.start(1);
              f.add({T("x")});
            }),
            "6365");
  EXPECT_EQ(error_of([] {
              feed f;
              f.fold(atom_sum, 0);
              f.start(1);
              f.add({cell{slot_empty, 0, 0, ""}});
            }),
            "6350");
}

TEST_F(AggregateEngineTest, GroupOrder) {
  feed f;
  f.group(0).group(1).order("A:1").order("B:2").fold(atom_count, -1).total(2).total_count();
  f.start(3);
  f.add({T("A"), I(1), I(10)});
  f.add({T("C"), I(3), I(20)});
  f.add({T("B"), I(2), F(0.5)});
  f.add({T("A"), I(1), N()});
  // C:3 falls into no group but counts in total and total_count.
  EXPECT_EQ(f.finish(), R"x([["","(A:1)(B:2)",[2,1,4,30.5]]])x");
}

TEST_F(AggregateEngineTest, GroupKeysAsGetKeyStrWritesThem) {
  feed f;
  f.group(0).fold(atom_count, -1);
  f.start(1);
  f.add({F(2.0)});
  f.add({F(2.5)});
  f.add({N()});
  f.add({F(2.0)});
  EXPECT_EQ(f.finish(), R"x([["","(2.0)(2.5)()",[2,1,1]]])x");
}

TEST_F(AggregateEngineTest, ColumnPastTheRowIsRefused) {
  EXPECT_EQ(error_of([] {
              feed f;
              f.fold(atom_sum, 3);
              f.start(3);
            }),
            "6375");
  EXPECT_EQ(error_of([] {
              feed f;
              f.key(0).fold(atom_count, -1).total(5);
              f.start(2);
            }),
            "6375");
}

TEST_F(AggregateEngineTest, CountsPast16Bits) {
  feed f;
  f.key(0).fold(atom_count, -1).total_count();
  f.start(1);
  for (int i = 0; i < 40000; i++) f.add({T("same")});
  EXPECT_EQ(f.finish(), R"x([["same","",[40000,40000]]])x");
}

TEST_F(AggregateEngineTest, GroupOrderOf33000Groups) {
  feed f;
  f.group(0).fold(atom_sum, 1);
  for (int g = 0; g < 33000; g++) f.order(std::to_string(g));
  f.start(2);
  f.add({I(32999), I(7)});
  f.add({I(0), I(1)});
  f.add({I(32999), I(8)});
  aggregate_build_rows(&f.state());
  value_handle rows = aggregate_result_array(&f.state());
  std::string text = quoted_text(rows);
  EXPECT_EQ(text.substr(text.size() - 10), ",0,0,15]]]");
  EXPECT_NE(text.find("\",[1,0,0,"), std::string::npos);
  EXPECT_EQ(f.state().group_count, 33000u);
}

TEST_F(AggregateEngineTest, ClosingBracketsInGroupValuesStayInRange) {
  feed f;
  f.group(0).fold(atom_count, -1).total_count();
  f.start(1);
  const char* values[] = {")", "))", ")))", "", "a)b", "b", ")(", "))))))))"};
  for (int round = 0; round < 3; round++)
    for (const char* v : values) f.add({T(v)});
  std::string text = f.finish();
  // Every row is counted; the search may confuse groups and add a group
  // again, never more than one a row.
  EXPECT_LE(f.state().group_count, 24u);
  EXPECT_EQ(text.substr(text.size() - 6), ",24]]]") << text;
  feed o;
  o.group(0).order("a)b").order("b").fold(atom_count, -1);
  o.start(1);
  o.add({T("b")});   // found behind two ')': past the groups, a miss
  o.add({T("a)b")});
  EXPECT_EQ(o.finish(), R"x([["","(a)b)(b)",[1,0]]])x");
}

}  // namespace
}  // namespace zolk

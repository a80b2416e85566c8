// The SQL compiler and the bind collectors: driver texts per kind, the
// placeholder tables and the bind texts of values and bind rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "database/binds.h"
#include "database/connections.h"
#include "database/db_params.h"
#include "database/sql_compiler.h"
#include "engine/errors.h"
#include "engine/value_store.h"
#include "script_harness.h"

namespace zolk {
namespace {

using testing_harness::raised_by;
using testing_harness::run_value;

// The kind indexes the placeholder string, so it must be at most 8: index 2 gives ':', index 4
// gives '$' and the others give '?'. Only the two numbered kinds get a position after that
// character, as in :1 or $1.
Connection connection_of(uint8_t kind) {
  static const char placeholders[] = "??:?$????";
  Connection c{};
  c.kind = kind;
  c.placeholder = static_cast<uint8_t>(placeholders[kind]);
  c.numbered = kind == db_oracle || kind == db_postgresql;
  return c;
}

// The length comes from strlen, so a case text cannot contain a zero byte.
void compile(sql_object* sql, const char* text, uint32_t rule, uint8_t kind = db_sqlite) {
  Connection c = connection_of(kind);
  sql_compile(sql, text, static_cast<uint32_t>(std::strlen(text)), rule, c);
}

// The driver text of a UTF-16 kind, written back as ASCII ('.' for a unit
// above 0x7F).
std::string narrow(const sql_object& sql) {
  std::string out;
  // The bound is the same as i < sql.length. It is written without a subtraction, so an empty text
  // cannot wrap the unsigned length.
  for (uint32_t i = 0; i + 1 < sql.length + 1; i += 2) {
    // The low byte comes first. Going through unsigned char keeps bytes above 0x7F from being
    // sign-extended: E9 00 becomes the unit 0x00E9, which is shown as '.'.
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(sql.text[i]) |
                                          static_cast<unsigned char>(sql.text[i + 1]) << 8);
    out += unit < 0x80 ? static_cast<char>(unit) : '.';
  }
  return out;
}

// The rule decides which statements are accepted: the table uses 1 for selects and 0 for inserts
// and deletes. In categories, N is a named variable such as :x, A a numbered bind such as :2, and
// E an expression in braces.
struct compile_case {
  uint8_t kind;
  uint32_t rule;
  const char* text;
  const char* driver_text;  // or "ERROR <code>"
  const char* categories;   // of the placeholders in text order
};

// Leading white space is dropped and longer runs shrink to one space, also between quotes. Bind
// numbers run from 1 to 255, so :0 and :256 raise 1350. A double colon and a colon after a
// backslash are left as they are. The numbered kinds count placeholders by position, not by the
// number written: ":2, :1, :x" becomes ":1, :2, :3" for Oracle.
const compile_case compile_cases[] = {
    {db_sqlite, 1, "  select * from t where a = :x", "select * from t where a = ?", "N"},
    {db_sqlserver, 1, "  select * from t where a = :x", "select * from t where a = ?", "N"},
    {db_oracle, 1, "  select * from t where a = :x", "select * from t where a = :1", "N"},
    {db_postgresql, 1, "  select * from t where a = :x", "select * from t where a = $1", "N"},
    {db_sqlite, 1, "select a::text from t", "select a::text from t", ""},
    {db_sqlite, 1, "select * from t where a = ':x'", "select * from t where a = ':x'", ""},
    {db_sqlite, 1, "select * from t where a = \\:x", "select * from t where a = \\:x", ""},
    {db_sqlite, 1, "select\n\n  a,\tb   from t", "select a, b from t", ""},
    {db_sqlite, 1, "select * from t where s = 'a  b'", "select * from t where s = 'a b'", ""},
    {db_sqlite, 0, "Select 1", "ERROR 1350", ""},
    {db_sqlite, 0, "sel 1", "ERROR 1350", ""},
    {db_sqlite, 1, "with q as (select 1) select * from q", "ERROR 1350", ""},
    {db_sqlite, 1, "(select 1) union (select 2)", "(select 1) union (select 2)", ""},
    {db_sqlite, 0, "insert into t values (:0)", "ERROR 1350", ""},
    {db_sqlite, 0, "insert into t values (:256)", "ERROR 1350", ""},
    {db_sqlite, 0, "insert into t values (:", "ERROR 1350", ""},
    {db_sqlite, 0, "insert into t values (: 1)", "ERROR 1350", ""},
    {db_sqlite, 0, "insert into t values (:255)", "insert into t values (?)", "A"},
    {db_sqlite, 1, "select :{a, b}", "select ?", "E"},
    {db_sqlite, 1, "select :{a", "ERROR 1130", ""},
    {db_sqlite, 1, "select :{a; b}", "ERROR 1135", ""},
    {db_sqlite, 1, "select :{'}'}, :{ {k: 1}.k }", "select ?, ?", "EE"},
    {db_sqlite, 1, "select :{a ? b : c}, :y", "select ?, ?", "EN"},
    // SQL's quote rules: a doubled quote closes and reopens, a backslash
    // escapes nothing, comments open no quote and hold no placeholder.
    {db_sqlite, 1, "select 'it''s :{f()}'", "select 'it''s :{f()}'", ""},
    {db_sqlite, 1, "select 'a\\', :x", "select 'a\\', ?", "N"},
    {db_sqlite, 1, "select \"a:x\", `b:y`, :z", "select \"a:x\", `b:y`, ?", "N"},
    {db_sqlite, 1, "select 1 -- it's :x\n  , :y", "select 1 -- it's :x\n, ?", "N"},
    {db_sqlite, 1, "select /* ' :x */ :y", "select /* ' :x */ ?", "N"},
    {db_sqlite, 1, "select '--', :y", "select '--', ?", "N"},
    // A line comment keeps its line end, so the next line is not commented.
    {db_sqlite, 0, "delete from t -- old\n where d < '2020'", "delete from t -- old\nwhere d < '2020'", ""},
    {db_sqlite, 0, "delete from t -- old\r\n\twhere d < '2020'", "delete from t -- old\nwhere d < '2020'", ""},
    {db_sqlite, 0, "delete from t /* old\n */ where d < '2020'", "delete from t /* old */ where d < '2020'", ""},
    {db_oracle, 0, "insert into t values (:2, :1, :x)", "insert into t values (:1, :2, :3)", "AAN"},
    {db_postgresql, 0, "insert into t values (:2, :{x}, :1)", "insert into t values ($1, $2, $3)", "AEA"},
    {db_sqlserver, 0, "insert into t values (:1, 'é')", "insert into t values (?, '.')", "A"},
};

class SqlCompilerTest : public testing_harness::ScriptTest {};

TEST_F(SqlCompilerTest, DriverTextsAndPlaceholders) {
  for (const compile_case& c : compile_cases) {
    fresh_engine();
    SCOPED_TRACE(c.text);
    sql_object sql;
    std::string code = raised_by([&] { compile(&sql, c.text, c.rule, c.kind); }).code;
    // After an error the sql_object is not looked at; the code alone decides the case.
    if (!code.empty()) {
      EXPECT_EQ("ERROR " + code, c.driver_text);
      continue;
    }
    // SQL Server gets its driver text in UTF-16, so it is narrowed before the comparison. The
    // other kinds in the table are compared byte by byte.
    bool wide = c.kind == db_sqlserver;
    EXPECT_EQ(wide ? narrow(sql) : std::string(sql.text, sql.length), c.driver_text);
    EXPECT_EQ(sql.text[sql.length], '\0');
    // The second zero completes a UTF-16 terminator. It is checked for every kind, not just the
    // wide one.
    EXPECT_EQ(sql.text[sql.length + 1], '\0');
    // The categories are plain bytes, one for each placeholder, so the count gives the length of
    // the string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sql.category), sql.placeholder_count),
              c.categories);
  }
}

// Numbered binds and entries are counted apart, each in text order. Here :2 and :1 are numbered
// binds 0 and 1, while :x, :{y} and the second :x are entries 0, 1 and 2, which gives the indices
// 0, 0, 1, 1, 2. A variable used twice gets two entries.
TEST_F(SqlCompilerTest, BindNumbersAndEntries) {
  sql_object sql;
  compile(&sql, "insert into t values (:2, :x, :1, :{y}, :x)", 0, db_oracle);
  EXPECT_EQ(std::string(sql.text, sql.length), "insert into t values (:1, :2, :3, :4, :5)");
  ASSERT_EQ(sql.numbered_count, 2);
  EXPECT_EQ(sql.bind_number[0], 2);
  EXPECT_EQ(sql.bind_number[1], 1);
  ASSERT_EQ(sql.entry_count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sql.entry_category), 3), "NEN");
  const uint8_t indices[] = {0, 0, 1, 1, 2};
  for (int i = 0; i < 5; i++) EXPECT_EQ(sql.index_in_category[i], indices[i]);
}

// 255 placeholders still compile and one more raises 1350. The second compile uses its own
// sql_object, so nothing carries over from the first.
TEST_F(SqlCompilerTest, PlaceholderLimit) {
  std::string text = "select 1";
  for (int i = 0; i < 255; i++) text += ", :x";
  sql_object sql;
  compile(&sql, text.c_str(), 1);
  EXPECT_EQ(sql.placeholder_count, 255);
  text += ", :x";
  sql_object more;
  EXPECT_EQ(raised_by([&] { compile(&more, text.c_str(), 1); }).code, "1350");
}

// The text of each slot of a buffer.
std::string slot_texts(const bind_buffer& b, uint32_t n) {
  std::string out;
  // The bars separate the slots, so an empty text still shows as a gap: "1", "" and "a" give
  // "1||a".
  for (uint32_t i = 0; i < n; i++) out += std::string(i ? "|" : "") + std::string(b.value(i), b.lengths[i]);
  return out;
}

TEST_F(SqlCompilerTest, BindTextsOfValues) {
  struct bind_case {
    const char* script;
    const char* text;  // or "ERROR <code>"
  };
  // A whole floating-point number keeps its ".0", and one as small as 1e-11 is written as "0.0".
  // null and undefined are bound as those words. Dates and arrays have no bind text and raise
  // 1355.
  const bind_case cases[] = {
      {"1.25", "1.25"},   {"3.0", "3.0"},         {"1e-11", "0.0"},  {"null", "null"},
      {"undefined", "undefined"}, {"true", "true"}, {"-7", "-7"},   {"'ab'", "ab"},
      {"''", ""},         {"new Date(0)", "ERROR 1355"}, {"[1]", "ERROR 1355"},
  };
  for (const bind_case& c : cases) {
    fresh_engine();
    SCOPED_TRACE(c.script);
    bind_buffer buffer(false);
    value_handle v = run_value(c.script);
    std::string code = raised_by([&] { bind_value_text(v, &buffer, 0); }).code;
    // raised_by has already caught any error, so the value is discarded on both paths.
    value_discard(v);
    if (code.empty()) {
      EXPECT_EQ(std::string(buffer.value(0), buffer.lengths[0]), c.text);
      EXPECT_EQ(buffer.value(0)[buffer.lengths[0]], '\0');
    } else {
      EXPECT_EQ("ERROR " + code, c.text);
    }
  }
  fresh_engine();
  bind_buffer buffer(false);
  value_handle big = run_value("1e308");
  bind_value_text(big, &buffer, 0);
  // 1e308 printed with one decimal has 309 digits before the point, 311 characters in all, which
  // fits the 400 bytes here. It shows that a long number reaches the slot uncut.
  char whole[400];
  std::snprintf(whole, sizeof whole, "%.1f", 1e308);
  EXPECT_EQ(std::string(buffer.value(0), buffer.lengths[0]), whole);
}

// The constructor's flag turns the counting of wide text on. With it, only the slot holding a
// character beyond ASCII is marked 'W'. Without it, the same kind of text keeps the ' ' flag and
// wide_size stays at -1.
TEST_F(SqlCompilerTest, WideSizeOfTheOdbcKinds) {
  bind_buffer counted(true);
  bind_value_text(run_value("'abc'"), &counted, 0);
  bind_value_text(run_value("'\u00e9t\u00e9'"), &counted, 1);
  EXPECT_EQ(counted.flags[0], ' ');
  EXPECT_EQ(counted.flags[1], 'W');
  EXPECT_EQ(counted.wide_size, 10 + 4 * 5);
  bind_buffer uncounted(false);
  bind_value_text(run_value("'\u00e9'"), &uncounted, 0);
  EXPECT_EQ(uncounted.flags[0], ' ');
  EXPECT_EQ(uncounted.wide_size, -1);
}

TEST_F(SqlCompilerTest, VariableAndExpressionBinds) {
  run_value("var x = 5; var y = 'q';");
  sql_object sql;
  // The comma inside the braces is the script's comma operator, so the expression yields its last
  // value, y. A variable that was never declared binds as undefined and raises nothing.
  compile(&sql, "select :x, :{x + 1, y}, :nowhere", 1);
  bind_buffer buffer(false);
  binds_collect(sql, &buffer);
  EXPECT_EQ(slot_texts(buffer, 3), "5|q|undefined");
}

TEST_F(SqlCompilerTest, BindRows) {
  struct rows_case {
    const char* sql;
    const char* rows;
    int32_t count;
    const char* texts;  // or "ERROR <code>"
  };
  // A flat array is one row, and an array of arrays is one row for each inner array. The bind
  // number picks the element, so (:2, :1) writes 'a' before 1. Mixing arrays and plain values
  // gives -1, an empty array gives 0, and :3 on rows of two elements raises 1250.
  const rows_case cases[] = {
      {"insert into t values (:1, :2)", "[1, 'a']", 1, "1|a"},
      {"insert into t values (:1, :2)", "[[1, 'a'], [2, 'b']]", 2, "1|a|2|b"},
      {"insert into t values (:2, :1)", "[[1, 'a'], [2, 'b']]", 2, "a|1|b|2"},
      {"insert into t values (:1)", "[[1], 2]", -1, ""},
      {"insert into t values (:1, :3)", "[[1, 'a'], [2, 'b']]", 0, "ERROR 1250"},
      {"insert into t values (:1)", "[]", 0, ""},
  };
  for (const rows_case& c : cases) {
    fresh_engine();
    SCOPED_TRACE(c.rows);
    sql_object sql;
    compile(&sql, c.sql, 0);
    bind_buffer buffer(false);
    value_handle rows = run_value(c.rows);
    int32_t count = 0;
    std::string code = raised_by([&] { count = binds_collect_rows(&buffer, rows, sql); }).code;
    if (!code.empty()) {
      EXPECT_EQ("ERROR " + code, c.texts);
      continue;
    }
    EXPECT_EQ(count, c.count);
    if (count > 0) {
      // Slots are filled row after row: two rows with two numbered binds give 2 * 2 = 4 texts.
      EXPECT_EQ(slot_texts(buffer, static_cast<uint32_t>(count) * sql.numbered_count), c.texts);
    }
  }
}

TEST_F(SqlCompilerTest, ManyBindRowsMoveToTheHeap) {
  run_value("var rows = []; for (var i = 0; i < 3000; i++) rows.push([i, 'text ' + i]);");
  sql_object sql;
  compile(&sql, "insert into t values (:1, :2)", 0);
  bind_buffer buffer(false);
  EXPECT_EQ(binds_collect_rows(&buffer, run_value("rows"), sql), 3000);
  EXPECT_TRUE(buffer.text_heap);
  EXPECT_TRUE(buffer.slots_heap);
  // 3000 rows of two binds fill slots 0 to 5999. The last one, 2999 * 2 + 1, is the second column
  // of the last row, so the check covers texts written after the buffers had grown.
  EXPECT_EQ(std::string(buffer.value(5999), buffer.lengths[5999]), "text 2999");
}

TEST_F(SqlCompilerTest, ConnectTextParameters) {
  // Each key is padded with blanks to exactly 10 characters, the width passed to db_param_list.
  // The order of the keys is the order of values and lengths.
  const char keys[] = "db        user      pwd       ";
  // pwd starts as "x" so that an empty "pwd=" can be seen to overwrite it. A length of -1 means
  // not given, as opposed to 0 for given but empty.
  char db[256] = "", user[256] = "", pwd[256] = "x";
  char* values[] = {db, user, pwd};
  int32_t lengths[] = {-1, -1, -1};
  db_param_list("db = orcl ; user=app;pwd=; other=1", keys, 10, values, 256, lengths);
  EXPECT_STREQ(db, "orcl");
  EXPECT_STREQ(user, "app");
  EXPECT_STREQ(pwd, "");
  EXPECT_EQ(lengths[0], 4);
  EXPECT_EQ(lengths[2], 0);
  // A value of 253 characters is the longest accepted, although each buffer has 256 bytes; one
  // more raises 1600. The upper-case DB also shows that keys match in either case, since an
  // unknown key such as other is skipped without an error.
  std::string passes = "db=" + std::string(253, 'v');
  db_param_list(passes.c_str(), keys, 10, values, 256, lengths);
  EXPECT_EQ(lengths[0], 253);
  std::string fails = "DB=" + std::string(254, 'v');
  EXPECT_EQ(raised_by([&] { db_param_list(fails.c_str(), keys, 10, values, 256, lengths); }).code, "1600");
}

// Texts of quotes, comments, placeholders and braces in every order: each
// compiles or raises an error, and a driver text always ends in its zeros.
TEST_F(SqlCompilerTest, ArbitraryTextsCompileOrRaise) {
  static const char* const pieces[] = {"'", "\"", "`", ":", "::", ":x", ":1", ":{", "}", "{", "--",
                                       "/*", "*/", "\n", " ", "\\", "select ", "a", "é", ";", "(", ")"};
  // The fixed seed gives the same texts on every run, so a failing one can be reproduced.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; round++) {
    fresh_engine();
    std::string text = round % 2 ? "select " : "";
    // The length cycles from 1 to 24 pieces.
    uint32_t n = 1 + round % 24;
    for (uint32_t i = 0; i < n; i++) {
      seed = seed * 1103515245 + 12345;
      // The higher bits are used because the low bits of such a generator repeat after a short
      // period.
      text += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
    }
    static const uint8_t kinds[] = {db_sqlite, db_sqlserver, db_oracle, db_postgresql};
    sql_object sql;
    // Odd rounds start with "select " and use rule 1, even rounds use rule 0. As the kind follows
    // round % 4, SQL Server and PostgreSQL get the selects, SQLite and Oracle the rest.
    std::string code = raised_by([&] { compile(&sql, text.c_str(), round % 2, kinds[round % 4]); }).code;
    if (code.empty()) {
      // The end of the text with its two zeros may lie at most four bytes past capacity. This is
      // an assertion because the next line reads at that place.
      ASSERT_LE(sql.length + 2, sql.capacity + 4) << text;
      EXPECT_EQ(sql.text[sql.length], '\0') << text;
    }
  }
}

}  // namespace
}  // namespace zolk

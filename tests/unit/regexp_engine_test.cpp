// The RegExp compiler, matcher and methods through scripts: compiled forms,
// pattern errors, matches, exec results, properties and pattern texts.
#include <gtest/gtest.h>

#include <string>

#include "builtins/regexp_compiler.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/regexp_layout.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;
using testing_harness::script_case;
using testing_harness::run_value;

// Patterns are checked at two levels. The first tests compile a pattern through the helper and
// read its nodes and unit pool straight from the block, while the rest feed tables of scripts to
// the harness and compare the printed value or the raised code. Backslashes are doubled for C++,
// so a row with two of them hands the script one. Several rows pin rules of this engine that
// differ from ECMAScript, so a changed expectation there means changed behaviour for scripts.
class RegexpEngine : public testing_harness::ScriptTest {
 protected:
  // A fixture's constructor runs before SetUp, so the flag is already false when the harness
  // prepares the test.
  RegexpEngine() { top_call_running = false; }

  // The compiled block of a pattern text (flags as a letter text).
  static const regexp_block* compiled(const char* pattern, const char* flags = "") {
    // Each char becomes one unit, so only ASCII patterns come out as written; a UTF-8 letter would
    // turn into several units.
    std::u16string units;
    for (const char* c = pattern; *c; c++) units.push_back(static_cast<char16_t>(*c));
    // The text gets a 0 unit on both sides and the compiler is given the address after the first
    // one. Its length leaves out both, so the units just before and just behind the pattern can be
    // read and are 0.
    std::u16string framed = u'\0' + units + u'\0';
    value_handle h =
        regexp_compile(framed.data() + 1, static_cast<int32_t>(units.size()), regexp_parse_flags(flags));
    // The framed text ends with this call, so nothing the tests read from the block may point into
    // it. The handle is not discarded, which lets callers keep the bare block pointer.
    return regexp_of(h);
  }
  static std::u16string pool_text(const regexp_block* b, const regexp_node& n) {
    return std::u16string(regexp_pool(b) + n.pool_offset, n.len);
  }
};

// Plain letters merge into one run, but a quantifier takes just the last of them: "abc+" becomes
// the run "ab" followed by a unit node for c with min 1.
TEST_F(RegexpEngine, QuantifierBindsToOneUnit) {
  const regexp_block* b = compiled("ab*");
  ASSERT_EQ(b->node_count, 2);
  const regexp_node* n = regexp_nodes(b);
  EXPECT_EQ(n[0].opcode, rx_unit);
  EXPECT_EQ(pool_text(b, n[0]), u"a");
  EXPECT_EQ(n[1].opcode, rx_unit);
  EXPECT_EQ(n[1].quantifier, rx_q_open);
  EXPECT_EQ(n[1].min, 0);
  // A quantifier without an upper bound stores 65535 as its max.
  EXPECT_EQ(n[1].max, 65535);
  b = compiled("abc+");
  n = regexp_nodes(b);
  ASSERT_EQ(b->node_count, 2);
  EXPECT_EQ(n[0].opcode, rx_run);
  EXPECT_EQ(pool_text(b, n[0]), u"ab");
  EXPECT_EQ(n[1].min, 1);
  EXPECT_EQ(regexp_nodes(compiled(".*?"))[0].quantifier, 40);
  // A lazy mark behind an exact count has no effect, as there is nothing to choose: the node stays
  // rx_q_exact with min 2.
  EXPECT_EQ(regexp_nodes(compiled("a{2}?"))[0].quantifier, rx_q_exact);
  EXPECT_EQ(regexp_nodes(compiled("a{2}?"))[0].min, 2);
}

TEST_F(RegexpEngine, ClassesAndPool) {
  // With the i flag the class list is kept in upper case only, so [a-z] below holds 26 units and
  // not 52.
  const regexp_block* b = compiled("[a-c]", "i");
  EXPECT_EQ(pool_text(b, regexp_nodes(b)[0]), u"ABC");
  b = compiled("[a-z]", "i");
  EXPECT_EQ(regexp_nodes(b)[0].len, 26);
  b = compiled("[\\d]");
  EXPECT_EQ(regexp_nodes(b)[0].len, 1);
  EXPECT_EQ(regexp_nodes(b)[0].aux, rx_bit_digit);
  // The first ] is taken as the end of the range that starts at +, and the second one closes the
  // class. From 43 to 93 that makes 51 units.
  b = compiled("[+-]]");
  EXPECT_EQ(regexp_nodes(b)[0].len, ']' - '+' + 1);
  // A hyphen in first place is a plain unit, as it has no left side to form a range.
  b = compiled("[-a]");
  EXPECT_EQ(pool_text(b, regexp_nodes(b)[0]), u"-a");
  EXPECT_EQ(regexp_nodes(compiled("[^]"))[0].opcode, rx_every);
  // Runs, class lists and anchors each end in a 0 unit.
  b = compiled("ab[x]$");
  // The six units are "ab" and its 0, "x" and its 0, and the single 0 of the anchor: 3 + 2 + 1.
  EXPECT_EQ(b->pool_length, 6);
}

TEST_F(RegexpEngine, GroupsAlternativesAndReferences) {
  const regexp_block* b = compiled("a|b");
  ASSERT_TRUE(regexp_is_alternatives(b));
  EXPECT_EQ(regexp_as_alternatives(b)->count, 2);
  // An empty last alternative is dropped, which leaves one, so the block is a plain node sequence.
  EXPECT_FALSE(regexp_is_alternatives(compiled("a|")));
  b = compiled("(a|b)c");
  ASSERT_FALSE(regexp_is_alternatives(b));
  // A group keeps its content as a pattern of its own behind sub_pattern. The alternatives are
  // therefore found there, and the outer block stays a sequence.
  EXPECT_TRUE(regexp_is_alternatives(regexp_of(regexp_nodes(b)[0].sub_pattern)));
  b = compiled("(a)\\1");
  EXPECT_EQ(regexp_nodes(b)[1].opcode, rx_backref);
  EXPECT_EQ(regexp_nodes(b)[1].pool_offset, 0);
  b = compiled("(?<year>\\d+)");
  EXPECT_EQ(regexp_nodes(b)[0].opcode, rx_group);
  // Names are interned, so the same text gives the same atom and comparing atoms is enough.
  EXPECT_EQ(regexp_nodes(b)[0].group_name, atom_intern_text("year", 4));
  // After a single plain unit the ^ compiles, while after a dot or a group it raises 4685, as the
  // error table shows.
  b = compiled("a^");
  EXPECT_EQ(regexp_nodes(b)[1].opcode, rx_line_start);
  // A lookahead takes no node of its own; it is stored in the node before it, here the x.
  b = compiled("x(?=y)");
  EXPECT_EQ(b->node_count, 1);
  EXPECT_EQ(regexp_nodes(b)[0].assertion, rx_lookahead);
}

TEST_F(RegexpEngine, PatternErrors) {
  // Codes are specific to the cause: a second quantifier gives 4655 after *, 4665 after + and 4675
  // after ?. A class range must rise, so [a-a] fails like [z-a], and [a-Z] fails because a is 97
  // and Z is 90.
  const script_case cases[] = {
      {"/(ab)*/", "ERROR 4660"},    {"/a{0}/", "ERROR 4750"},     {"/a{0,3}/", "ERROR 4755"},
      {"/a{0,}/", "ERROR 4755"},    {"/a{3,2}/", "ERROR 4765"},   {"/a{2/", "ERROR 4780"},
      {"/|a/", "ERROR 4785"},       {"/a||b/", "ERROR 4785"},     {"/[a-Z]/", "ERROR 4720"},
      {"/[a-Z]/i", "ERROR 4720"},   {"/[a-a]/", "ERROR 4720"},    {"/[z-a]/", "ERROR 4720"},
      {"/[a-/", "ERROR 4720"},      {"/[]/", "ERROR 4600"},       {"/\\*/", "ERROR 4715"},
      {"/\\+/", "ERROR 4715"},      {"/[\\.]/", "ERROR 4745"},    {"/\\u{41}/", "ERROR 4700"},
      {"/\\ca/", "ERROR 4690"},     {"/(a\\\\)/", "ERROR 4640"},  {"/([(])/", "ERROR 4640"},
      {"/\\1(a)/", "ERROR 4705"},   {"/(a)|\\1/", "ERROR 4705"},  {"/(?<1a>x)/", "ERROR 4625"},
      {"/.^/", "ERROR 4685"},       {"/(a)^/", "ERROR 4685"},     {"/a$b/", "ERROR 4687"},
      {"/ab/x", "ERROR 4795"},      {"/a**/", "ERROR 4655"},      {"/a+*/", "ERROR 4665"},
      {"/a?+/", "ERROR 4675"},      {"/\\b+/", "ERROR 4670"},     {"/\\b?/", "ERROR 4680"},
      {"/(a){2}/", "ERROR 4620"},   {"/*a/", "ERROR 4605"},       {"/a{2}*/", "ERROR 4610"},
      {"/()/", "ERROR 4640"},       {"/(?:)/", "ERROR 4640"},     {"/(?<ab/", "ERROR 4635"},
      {"/x(?=y)*/", "ERROR 4645"},  {"/x(?<=y)/", "ERROR 4650"},  {"/[a/", "ERROR 4775"},
      {"/a\\/", "ERROR 4805"},      {"/(?x)/", "ERROR 4615"},     {"/(?=a)b/", "ERROR 4646"},
      {"/(a)(?=b)/", "ERROR 4646"}, {"/(?<=a)(b)/", "ERROR 4651"}, {"/(?<=a)|b/", "ERROR 4651"},
      {"new RegExp('')", "ERROR 4800"}, {"new RegExp(5)", "ERROR 5085"},
      {"new RegExp('a', 1)", "ERROR 5090"}, {"RegExp('a', 'q')", "ERROR 4795"},
  };
  expect_all(cases);
}

TEST_F(RegexpEngine, AcceptedPatterns) {
  // The source is rendered from the compiled form, not kept as typed. Three spellings of A print
  // as AAA, a repeated \d prints once, an empty group name vanishes, and flags given as gi come
  // back as ig.
  const script_case cases[] = {
      {"/(?:ab)*/.source", "\"(?:ab)*\""},
      {"/a|/.source", "\"a\""},
      {"/(a$)/.source", "\"(a$)\""},
      {"/(^a)/.source", "\"(^a)\""},
      {"/a$|b/.source", "\"a$|b\""},
      {"/\\u{0041}\\u0041\\x41/.source", "\"AAA\""},
      {"/[\\d\\d]/.source", "\"[\\d]\""},
      {"/[.]/.source", "\"[.]\""},
      {"/(?<>x)/.source", "\"(x)\""},
      {"/a\\/b/g.test('xa/b')", "true"},
      {"/a\\/b/g.flags", "\"g\""},
      {"RegExp('a', 'gi').flags", "\"ig\""},
  };
  expect_all(cases);
}

TEST_F(RegexpEngine, Matches) {
  // The leftmost start wins, even with an empty match, so a* on baa stops at index 0. For a{2,3}b
  // on aaaaab, starts 0 and 1 still face an a after three of them, and start 2 yields aaab. An
  // empty subject gives null even for a*, and a backreference to an empty group fails.
  const script_case cases[] = {
      {"/a*/.exec('baa')['index']", "0"},
      {"/a*/.exec('baa')[0]", "\"\""},
      {"/a+/.exec('baa')[0]", "\"aa\""},
      {"/a+/.exec('baa')['index']", "1"},
      {"/a*?/.exec('baa')[0]", "\"\""},
      {"/a+?/.exec('baa')[0]", "\"a\""},
      {"/x*y/.exec('xxay')['index']", "3"},
      {"/a?b/.exec('aab')['index']", "1"},
      {"/ab|a/.exec('ab')[0]", "\"ab\""},
      {"/a|ab/.exec('ab')[0]", "\"a\""},
      {"/^b/m.exec('a\\nb')['index']", "2"},
      {"/^b/.exec('a\\nb')", "null"},
      {"/a$/m.exec('a\\nb')['index']", "0"},
      {"/$/m.exec('a\\nb')['index']", "1"},
      {"/./.exec('\\n')", "null"},
      {"/./s.exec('\\n')['index']", "0"},
      {"/[^]/.exec('\\r')['index']", "0"},
      {"/\\bfoo\\b/.exec('a foo.')['index']", "2"},
      {"/\\bfoo\\b/.exec('afoo')", "null"},
      {"/\\s/.exec('\\v\\f')", "null"},
      {"/(a)\\1/.exec('xaa')['index']", "1"},
      {"/(a*)b\\1/.exec('b')", "null"},
      {"/x(?=y)/.exec('xy')[0]", "\"x\""},
      {"/x(?!y)/.exec('xy')", "null"},
      {"/(?<=\\$)\\d+/.exec('$12')[0]", "\"12\""},
      {"/(?:ab)+c/.exec('ababc')[0]", "\"ababc\""},
      {"/(?:a*)*b/.exec('xb')['index']", "1"},
      {"/b/y.exec('ab')", "null"},
      {"var r = /b/y; r.lastIndex = 1; r.exec('ab')['index']", "1"},
      {"/a{2,3}b/.exec('aaaaab')[0]", "\"aaab\""},
      {"/abc/i.exec('xAbC')[0]", "\"AbC\""},
      {"/abc/i.exec('xAbC')['index']", "1"},
      {"/a*/.exec('')", "null"},
      {"/[a-f]+/.exec('xxcafe!')[0]", "\"cafe\""},
      {"/\\d{3}-\\d{4}/.exec('tel 555-1234 ok')[0]", "\"555-1234\""},
      {"/(\\w+)@(\\w+)\\.com/.exec('mail bob@example.com now')[2]", "\"example\""},
      {"/é+/.exec('aééb')['index']", "1"},
  };
  expect_all(cases);
}

TEST_F(RegexpEngine, ExecResult) {
  // The match covers units 1 to 7 of a12-345, with each end exclusive: group 1 is [1,3] and group
  // 2 is [4,7]. The length of 3 counts the whole match and both groups.
  EXPECT_EQ(run("/(\\d+)-(?<m>\\d+)/.exec('a12-345')"),
            "[0:\"12-345\",index:1,input:\"a12-345\",indices:[0:[1,7],1:[1,3],2:[4,7],"
            "groups:[m:\"345\"],length:3],1:\"12\",2:\"345\"]");
  // gtest calls SetUp once per test, so it is repeated by hand to start the next script from a new
  // set-up.
  SetUp();
  // Only the outer of two nested groups is reported, hence length 2 and no entry for the inner a.
  EXPECT_EQ(run("/((a)b)/.exec('ab')"),
            "[0:\"ab\",index:0,input:\"ab\",indices:[0:[0,2],1:[0,2],groups:undefined,length:2],"
            "1:\"ab\"]");
  SetUp();
  // Groups are numbered within their alternative: (b) is the second group in the text, yet it is
  // read at index 1.
  EXPECT_EQ(run("/x(a)|y(b)/.exec('zyb')[1]"), "\"b\"");
}

TEST_F(RegexpEngine, LastIndexAndTest) {
  // With g, each match moves lastIndex to its end, and a miss sets it back to 0: 1, 2, then null
  // and 0. A start past the end also misses and resets, as in the row going from 6 to 0. In the
  // last row both calls of f yield the same object, so the index moved through r shows up there.
  const script_case cases[] = {
      {"var r = /x/g; var a = r.exec('xx')['index']; var b = r.lastIndex; var c = r.exec('xx')['index'];"
       " var d = r.lastIndex; var e = r.exec('xx'); [a, b, c, d, e, r.lastIndex]",
       "[0,1,1,2,null,0]"},
      {"/a*/.test('b')", "false"},
      {"/a/.test('ba')", "true"},
      {"var r = /a/g; r.test('aa'); r.lastIndex += 5; [r.lastIndex, r.test('aa'), r.lastIndex]",
       "[6,false,0]"},
      {"var r = /a/g; r.lastIndex = -1; r.test('aa')", "false"},
      {"/a/.exec(5)", "ERROR 5042"},
      {"/a/.test(null)", "ERROR 5045"},
      {"function f() { return /a/g; } var r = f(); r.test('a'); f().lastIndex", "1"},
  };
  expect_all(cases);
}

TEST_F(RegexpEngine, PropertiesAndTexts) {
  // Rendering has its own rules: the six neighbours a to f shrink to a range while the four in
  // [abcd] stay listed, the i flag prints the text in upper case, and an escaped dot loses its
  // backslash. Flags print in a fixed order, and a pattern without flags gives null rather than an
  // empty text.
  const script_case cases[] = {
      {"/a/.flags", "null"},
      {"/a/gim.flags", "\"img\""},
      {"/a/y.sticky", "true"},
      {"/a/.unicode", "true"},
      {"/a/s.dotAll", "true"},
      {"/a/.global", "false"},
      {"/a/i.ignoreCase", "true"},
      {"/a/m.multiline", "true"},
      {"/a/.Case", "false"},
      {"/a/.size", "ERROR 5080"},
      {"/[abcdefxz]/.source", "\"[a-fxz]\""},
      {"/[abcd]/.source", "\"[abcd]\""},
      {"/a.b/.source", "\"a.b\""},
      {"/a\\.b/.source", "\"a.b\""},
      {"/a*?b+?c{2,}?/.source", "\"a*?b+?c{2,}?\""},
      {"/x{3}?/.source", "\"x{3}\""},
      {"/x{2,5}y{3,}z{1,4}?/.source", "\"x{2,5}y{3,}z{1,4}?\""},
      {"/\\d(?=px)/.source", "\"\\d(?=px)\""},
      {"/(?<=\\$)\\d+/.toString()", "\"/(?<=$)\\d+/\""},
      {"/a|b/gi.toString()", "\"/A|B/ig\""},
      {"/abc/i.source", "\"ABC\""},
      {"/[^\\w\\sq-z]\\W\\S\\D\\b\\B(a)\\1[^]/.source", "\"[^\\w\\sq-z]\\W\\S\\D\\b\\B(a)\\1[^]\""},
      {"[/a+/g, 1]", "[/a+/g,1]"},
      {"/\\0/.source", "ERROR 5055"},
      {"/a/.exec('a', 'b')", "ERROR 5075"},
      {"/a/.match('a')", "ERROR 5070"},
  };
  expect_all(cases);
}

}  // namespace
}  // namespace zolk

// Redis key patterns without lists: the keys a pattern expands to, in walk
// order, and the indexes of sort orders and column lists.
#include <gtest/gtest.h>

#include <string>

#include "database/redis_key_pattern.h"
#include "engine/errors.h"
#include "engine/scalars.h"
#include "script_harness.h"

namespace zolk {
namespace {

using testing_harness::text_or_error;

// Expands key patterns, given as script expressions, and compares the resulting keys in the order
// they are walked. The keys helper parses a pattern and has redis_expand_keys call this callback
// once per key, which appends the key to the string passed as user, with a comma between keys. The
// index_of helper checks the parsing of a single sort or column index. Both turn a raised error
// into "ERROR" and its code, so failures stand in the same tables as results.
void collect(redis_pattern& p, const redis_current& current, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (!out->empty()) out->push_back(',');
  redis_append_key(p, current, out);
}

// The keys of the pattern (a script expression), joined by ','.
std::string keys(const std::string& pattern) {
  return text_or_error([&] {
    value_handle v = testing_harness::run_value(pattern);
    redis_pattern p;
    // A result of 254 marks a pattern that names one key without a list. 'a:{1;[3]}' also yields a
    // single key but goes unmarked, because [3] is a list.
    int one = redis_parse_key_pattern(v, nullptr, 6185, &p);
    std::string out = one == 254 ? "one:" : "";
    // The keys are gathered apart from the mark, since collect puts a comma before a key whenever
    // its string is not empty; "one:" would otherwise be followed by one.
    std::string walked;
    redis_expand_keys(p, 0, p.current, &walked, collect);
    return out + walked;
  });
}

std::string index_of(const std::string& index, bool value_allowed) {
  return text_or_error([&] {
    int8_t direction;
    // The text form is "index/direction": '+3' gives 3/1, '-1' gives 1/-1, and an index without a
    // sign has direction 0.
    uint32_t n = redis_parse_index(testing_harness::run_value(index), value_allowed, 4, &direction);
    return std::to_string(n) + "/" + std::to_string(direction);
  });
}

class RedisKeyPatternTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }
};

struct text_case {
  const char* input;
  const char* expected;
};

// The leftmost list varies slowest unless an order is given. Order 2 walks the second list
// outermost, and ['-2', '-1'] does so with both lists descending. Sorting keeps duplicates: b, a,
// b becomes a, b, b. An empty list yields no key at all, not an error.
TEST_F(RedisKeyPatternTest, PatternsExpandInNestingOrder) {
  const text_case cases[] = {
      {"'user:1:name'", "one:user:1:name"},
      {"'   user:1  '", "one:user:1"},
      {"'a:{[1,2]}:{[\"x\",\"y\"]}'", "a:1:x,a:1:y,a:2:x,a:2:y"},
      {"['a:{[1,2]}:{[\"x\",\"y\"]}', 2]", "a:1:x,a:2:x,a:1:y,a:2:y"},
      {"['a:{[1,2]}:{[\"x\",\"y\"]}', ['-2', '-1']]", "a:2:y,a:1:y,a:2:x,a:1:x"},
      {"['a:{[\"b\",\"a\",\"b\"]}', '+1']", "a:a,a:b,a:b"},
      {"'a:{[2.5, -1]}'", "a:2.5,a:-1"},
      {"'a:{\"x\"}:{7}'", "one:a:x:7"},
      {"'a:{[]}:b'", ""},
      {"'a:{1;[3]}'", "a:3"},
      {"'a:{[\"x:y\"]}'", "a:x:y"},
      {"'a:b c'", "ERROR 6135"},
      {"''", "ERROR 6135"},
      {"[]", "ERROR 6135"},
      {"[5]", "ERROR 6135"},
      {"5", "ERROR 6135"},
      {"'a:[b'", "ERROR 6110"},
      {"'a:[b]c'", "ERROR 6115"},
      {"'a:{[1]'", "ERROR 6120"},
      {"'a:{[1]}c'", "ERROR 6125"},
      {"'a:[b$x]'", "ERROR 6085"},
      {"'a:[b$512]'", "ERROR 6085"},
      {"'a:{[{}]}'", "ERROR 6095"},
      {"'a:{null}'", "ERROR 6100"},
      {"'a:{' + ' '.repeat(257) + '}'", "ERROR 6090"},
      {"['a:{[1]}', 0]", "ERROR 6105"},
      {"['a:{[1]}', 2]", "ERROR 6105"},
      {"['a:{[1]}:{[2]}', [1, '+1']]", "ERROR 6105"},
      {"['a:{[1]}', 'value']", "ERROR 6105"},
  };
  for (const text_case& c : cases) EXPECT_EQ(keys(c.input), c.expected) << c.input;
}

TEST_F(RedisKeyPatternTest, IndexesNameSegmentsOrTheValue) {
  // An index is an integer or its plain digits with an optional sign: a leading zero, a lone sign,
  // trailing letters and 1.0 are refused. With the bound used here, 3 passes and 4 does not.
  const text_case cases[] = {
      {"1", "1/0"},        {"3", "3/0"},          {"'2'", "2/0"},         {"'+3'", "3/1"},
      {"'-1'", "1/-1"},    {"0", "ERROR 6105"},   {"4", "ERROR 6105"},    {"'0'", "ERROR 6105"},
      {"'01'", "ERROR 6105"}, {"'+'", "ERROR 6105"}, {"'1x'", "ERROR 6105"}, {"1.0", "ERROR 6105"},
      {"'value'", "ERROR 6105"},
  };
  for (const text_case& c : cases) EXPECT_EQ(index_of(c.input, false), c.expected) << c.input;
  // The value is index 0, reachable only by its word; the number 0 stays an error. Case and
  // trailing letters don't matter, so 'VALUEs' passes, but 'val' is too short.
  const text_case with_value[] = {{"'value'", "0/0"}, {"'VALUEs'", "0/0"}, {"'val'", "ERROR 6105"}, {"0", "ERROR 6105"}};
  for (const text_case& c : with_value) EXPECT_EQ(index_of(c.input, true), c.expected) << c.input;
}

}  // namespace
}  // namespace zolk

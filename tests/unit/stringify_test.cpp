// Value texts in both routines and quote modes, Integer(), Float() and
// value_clone.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/error_block.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/value_store.h"
#include "tests/unit/script_harness.h"

using namespace zolk;
using zolk::testing_harness::run_value;

namespace {

// The value tests compare two routines: stringify_append, which takes a quote mode and adds to
// existing text, and stringify_value, which takes no mode. The helpers below call them on a local
// buffer, or build values cell by cell where a script would be a detour.
class Stringify : public ::testing::Test {
 protected:
  void SetUp() override { testing_harness::engine_reset(); }

  // start_capacity is what the routine is told, not the real size of storage. A small value forces
  // growth, and one above 4096 would let the routine write past the array.
  static std::string appended(value_handle v, uint32_t quote, uint32_t start_capacity = 256) {
    char storage[4096];
    uint32_t length = 0;
    uint32_t capacity = start_capacity;
    uint32_t heap = 0;
    // The text may come back at another address than storage, so only the returned pointer is read
    // afterwards. When heap is set the caller owns that memory and has to free it.
    char* text = stringify_append(v, &length, storage, &capacity, &heap, quote);
    std::string s(text, length);
    // Equal lengths show both that a NUL ends the text and that none lies inside it.
    EXPECT_EQ(std::strlen(text), length);
    if (heap) heap_free(text);
    return s;
  }
  // Works like appended, without a quote mode and without the check of the terminator.
  static std::string valued(value_handle v, uint32_t start_capacity = 256) {
    char storage[4096];
    uint32_t length = 0;
    uint32_t capacity = start_capacity;
    uint32_t heap = 0;
    char* text = stringify_value(v, &length, storage, &capacity, &heap);
    std::string s(text, length);
    if (heap) heap_free(text);
    return s;
  }
  // The code of the error a call raises, 0 when none.
  template <typename F>
  static uint32_t raised_code(F fn) {
    testing_harness::raised_jump r = testing_harness::raised_by(fn);
    // stoul throws on a code that is not a number, so this helper suits only calls whose errors
    // carry numeric codes.
    return r.raised ? static_cast<uint32_t>(std::stoul(r.code)) : 0;
  }
  // Makes a value that has little more than its kind: the first byte of the block holds the header
  // and the other 15 are left as allocated. That is enough for kinds whose text is a fixed name,
  // and such a value must not be read any deeper.
  static value_handle block_value(value_kind kind) {
    void* p;
    block_handle b = block_alloc(16, &p);
    *static_cast<uint8_t*>(p) = header_of(0, kind);
    return make_handle(kind, b);
  }
  // Builds an array without running a script, so it can hold values such as a bare function cell.
  // The array itself is returned without a retain; a test that counts references takes its own.
  static value_handle array_of(std::initializer_list<value_handle> elements) {
    value_handle h;
    auto* a = reinterpret_cast<array_cell*>(cell_alloc(value_kind::array, &h, 0));
    void* block;
    // An element is a 4-byte handle, and ten spare slots are added. The capacity set below has to
    // agree with this size.
    a->elements = block_alloc(static_cast<int32_t>((elements.size() + 10) * 4), &block);
    a->capacity = static_cast<uint32_t>(elements.size() + 10);
    // Storing an element retains it, so the array holds a reference of its own. The index relies
    // on count being 0 in a new cell.
    for (value_handle e : elements) static_cast<uint32_t*>(block)[a->count++] = value_retain(e);
    return h;
  }
};

// Ten decimals are kept and trailing zeros cut down to one, so 0.000000000001 becomes "0.0" and 3
// becomes "3.0". Negative zero keeps its sign.
TEST_F(Stringify, FloatTexts) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{2.5, "2.5"},   {3.0, "3.0"},     {100.25, "100.25"},   {0.000000000001, "0.0"},
               {-3.25, "-3.25"}, {0.1, "0.1"},   {1000000.0, "1000000.0"}, {-0.0, "-0.0"}};
  for (const auto& c : cases) {
    char out[float_text_size];
    EXPECT_EQ(std::string(out, float_text(c.value, out)), c.text) << c.value;
  }
}

// The texts as printf makes them, which the number writer must match.
std::string printf_integer(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return text;
}
// Prints ten decimals, then drops zeros from the end until the character before the last is the
// point: "2.5000000000" ends as "2.5" and "3.0000000000" as "3.0". "inf" and "nan" do not end in a
// zero and pass through unchanged.
std::string printf_float(double v) {
  char text[float_text_size];
  // snprintf returns the full length even when it cuts the text, so float_text_size has to hold
  // the ten-decimal form of the values tested; otherwise the trimming loop would read past the
  // array.
  int n = std::snprintf(text, sizeof text, "%.10f", v);
  while (n >= 2 && text[n - 1] == '0' && text[n - 2] != '.') n--;
  return std::string(text, static_cast<size_t>(n));
}

TEST_F(Stringify, IntegerTextsMatchPrintf) {
  std::vector<int32_t> values = {0, 1, -1, 9, 10, -10, 99, 100, 101, 999, 1000, 65535, 1000000000,
                                 -1000000000, 2147483647, -2147483647, INT32_MIN};
  // The bound keeps p inside int32_t: the last step goes from 100000000 to 1000000000 and ends the
  // loop, while one more multiplication would overflow.
  for (int32_t p = 1; p < 1000000000; p *= 10) {
    // Neighbours of a power of ten are where the number of digits changes, as in 99, 100, 101.
    for (int32_t d : {-1, 0, 1}) {
      values.push_back(p + d);
      values.push_back(-(p + d));
    }
  }
  // Fills up with pseudo-random values from a fixed seed, so a failure repeats on the next run.
  // The arithmetic is unsigned because it is meant to wrap.
  for (uint32_t x = 12345; values.size() < 20000; x = x * 1103515245u + 12345u)
    values.push_back(static_cast<int32_t>(x));
  for (int32_t v : values) {
    // Twelve is the exact need: "-2147483648" has 11 characters, plus the terminator.
    char out[12];
    uint32_t n = integer_text(v, out);
    EXPECT_EQ(std::string(out, n), printf_integer(v));
    EXPECT_EQ(out[n], '\0');
  }
}

TEST_F(Stringify, FloatTextsMatchPrintf) {
  // The large values sit at the edges of integer ranges: 2147483648 is 2^31, 9223372036854775808
  // is 2^63, and 18446744073709549568 is the last double below 2^64. A writer that goes through a
  // 64-bit integer has to change its method there.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1e-11, 12.0, 4503599627370496.0,
                                9007199254740993.0, 9223372036854775808.0, 1e19, -1e19,
                                18446744073709549568.0, 18446744073709551616.0, -18446744073709551616.0,
                                1e20, 1e300, 2147483648.0, -2147483649.0, 12500002500000.0,
                                HUGE_VAL, -HUGE_VAL, NAN, 0.1, 123456.789};
  for (double p = 1; p < 1e22; p *= 10) {
    values.push_back(p);
    values.push_back(-p - 1);
    // The quarter survives only while the double has bits left for it; from 1e16 on the sum is p
    // again.
    values.push_back(p + 0.25);
  }
  for (uint64_t x = 99; values.size() < 20000; x = x * 6364136223846793005u + 1442695040888963407u) {
    // The low six bits choose a shift of 0 to 63, which spreads the whole numbers over all
    // magnitudes instead of clustering them near 2^63.
    values.push_back(static_cast<double>(static_cast<int64_t>(x) >> (x & 63)));
    // Dividing by 1024 gives fractions that end within ten decimals, since 1/1024 is 0.0009765625.
    // They are written exactly, without rounding.
    values.push_back(static_cast<double>(static_cast<int32_t>(x >> 32)) / 1024.0);
  }
  for (double v : values) {
    char out[float_text_size];
    uint32_t n = float_text(v, out);
    EXPECT_EQ(std::string(out, n), printf_float(v)) << v;
    EXPECT_EQ(out[n], '\0');
  }
}

TEST_F(Stringify, HugeFloatIsWrittenWhole) {
  char out[float_text_size];
  uint32_t n = float_text(-1.7976931348623157e308, out);
  EXPECT_EQ(n, 312u);  // '-', 309 digits, ".0"
  EXPECT_EQ(std::string(out + n - 2), ".0");
  // 301 digits and ".0" make 303, more than the 256 bytes appended reports, so the buffer also has
  // to grow in the middle of a number.
  EXPECT_EQ(appended(float_create(1e300), 0).size(), 303u);
}

// Quote mode 1 changes strings only. An atom with the text abc stays bare, and an error is written
// as its code, a colon and its message in both modes.
TEST_F(Stringify, ScalarsInBothModes) {
  // The lengths are passed by hand and must match the texts: 4 for the code, 27 for the message.
  value_handle error = error_create(error_code_number, "2032", 4, "EVAL ERROR 2032 (m:1:2) : x", 27);
  const struct {
    value_handle value;
    const char* quote0;
    const char* quote1;
  } cases[] = {
      {h_true, "true", "true"},
      {h_undefined, "undefined", "undefined"},
      {h_nan, "NaN", "NaN"},
      {atom_intern_text("abc", 3), "abc", "abc"},
      {integer_create(-7), "-7", "-7"},
      {float_create(2.5), "2.5", "2.5"},
      {string_create("x", 1), "x", "\"x\""},
      {string_create("", 0), "", "\"\""},
      {block_value(value_kind::sql_object), "SQL_Object", "SQL_Object"},
      {block_value(value_kind::connection), "DB_Connection", "DB_Connection"},
      {error, "2032:EVAL ERROR 2032 (m:1:2) : x", "2032:EVAL ERROR 2032 (m:1:2) : x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appended(c.value, 0), c.quote0);
    EXPECT_EQ(appended(c.value, 1), c.quote1);
    EXPECT_EQ(valued(c.value), c.quote0);  // never quoted at the top
  }
}

TEST_F(Stringify, DatesWithAndWithoutMilliseconds) {
  value_handle d;
  auto* cell = reinterpret_cast<date_cell*>(cell_alloc(value_kind::date, &d, 0));
  cell->year = 2024;
  // Months are stored from zero, so 1 is printed as 02. The flag bit must be masked off, or the
  // month would come out as 18.
  cell->month = 0x10 | 1;  // February, with a flag bit above the month
  // The day of the month takes the low five bits and the weekday the bits above: 3 << 5 | 7 is
  // weekday 3, day 7. Only the day shows in the text.
  cell->weekday_day = 3 << 5 | 7;
  cell->hour = 9;
  cell->minute = 5;
  cell->second = 3;
  // Milliseconds are written only when they are not zero, so this relies on cell_alloc leaving the
  // field at 0.
  EXPECT_EQ(appended(d, 1), "2024-02-07 09:05:03");
  EXPECT_EQ(valued(d), "2024-02-07 09:05:03");
  cell->milliseconds = 42;
  // The fraction is padded to three digits: 42 becomes .042, not .42.
  EXPECT_EQ(appended(d, 0), "2024-02-07 09:05:03.042");
  value_handle copy = value_clone(d);
  EXPECT_NE(copy, d);
  EXPECT_EQ(valued(copy), "2024-02-07 09:05:03.042");
  // A clone comes back with no references counted; whoever keeps it has to retain it.
  EXPECT_EQ(value_count(copy), 0);
}

// Quote mode 0 leaves strings in nested arrays bare, but a string inside a hash is quoted in
// either mode. stringify_value quotes strings inside containers even though it leaves one at the
// top bare.
TEST_F(Stringify, Containers) {
  value_handle nested = run_value("[1, [2, 'x']]");
  EXPECT_EQ(appended(nested, 0), "[1,[2,x]]");
  EXPECT_EQ(appended(nested, 1), "[1,[2,\"x\"]]");
  EXPECT_EQ(valued(nested), "[1,[2,\"x\"]]");
  value_handle hash = run_value("({a: 'x', b: 1})");
  // Bare keys belong to a hash given directly to stringify_value. As an array element the same
  // hash gets quoted keys, as the check on array_of({hash}) below shows.
  EXPECT_EQ(valued(hash), "{a:\"x\",b:1}");
  EXPECT_EQ(appended(hash, 0), "{'a':\"x\",'b':1}");
  EXPECT_EQ(appended(array_of({hash}), 0), "[{'a':\"x\",'b':1}]");
  EXPECT_EQ(valued(array_of({hash})), "[{'a':\"x\",'b':1}]");
  EXPECT_EQ(valued(run_value("[]")), "[]");
  EXPECT_EQ(valued(run_value("({})")), "{}");
  EXPECT_EQ(appended(run_value("({})"), 1), "{}");
}

TEST_F(Stringify, AssociativeArrayKeys) {
  value_handle h;
  auto* a = reinterpret_cast<assoc_cell*>(cell_alloc(value_kind::assoc, &h, 0));
  void* block;
  // Room for 12 pairs of 8 bytes, a 4-byte key and a 4-byte value handle each. capacity counts
  // pairs, not bytes.
  a->pairs = block_alloc(12 * 8, &block);
  a->capacity = 12;
  auto* pairs = static_cast<value_pair*>(block);
  // Both key forms are covered: a number packed into the key itself, and an interned text.
  pairs[0] = {integer_key(3), value_retain(integer_create(1))};
  pairs[1] = {atom_intern_text("k", 1), value_retain(string_create("x", 1))};
  a->count = 2;
  // Unlike a hash, an associative array leaves its strings bare in quote mode 0 and does not quote
  // its keys.
  EXPECT_EQ(appended(h, 0), "[3:1,k:x]");
  EXPECT_EQ(valued(h), "[3:1,k:\"x\"]");
}

// The two routines refuse a function with different codes, 2520 from stringify_append and 2522
// from stringify_value, so the code tells which one met it.
TEST_F(Stringify, OperationsAndRefusedKinds) {
  uint32_t operands[2] = {integer_create(1), integer_create(2)};
  value_handle node = node_create(op_add, 2, operands, 0);
  EXPECT_EQ(appended(node, 0), "Operation");
  EXPECT_EQ(valued(node), "operation_index: 118");
  value_handle function;
  // The cell gets a kind and nothing else, which suffices because the value is refused for its
  // kind.
  cell_alloc(value_kind::function, &function, 0);
  EXPECT_EQ(raised_code([&] { appended(function, 0); }), 2520u);
  EXPECT_EQ(raised_code([&] { valued(function); }), 2522u);
  EXPECT_EQ(raised_code([&] { valued(h_no_value); }), 2522u);
  // The code is 2520 although the call goes to stringify_value: its array elements get the refusal
  // of the append routine.
  EXPECT_EQ(raised_code([&] { valued(array_of({function})); }), 2520u);
}

TEST_F(Stringify, GrowsOntoTheHeapFromATinyBuffer) {
  value_handle words = run_value("['abcdefghij', 'abcdefghij', 'abcdefghij', 'abcdefghij']");
  // Four quoted words of 12 characters, three commas and two brackets make 53 characters, so a
  // buffer of 8 has to be left early.
  std::string expected = "[\"abcdefghij\",\"abcdefghij\",\"abcdefghij\",\"abcdefghij\"]";
  EXPECT_EQ(appended(words, 1, 8), expected);
  // A capacity of 0 means that not even the first character or the terminator fits.
  EXPECT_EQ(valued(words, 0), expected);
  // Here the array really has 8 bytes, unlike the 4096 behind the helpers, so the routine must
  // stop using it in time.
  char small[8];
  uint32_t length = 0;
  uint32_t capacity = sizeof small;
  uint32_t heap = 0;
  char* text = stringify_value(words, &length, small, &capacity, &heap);
  EXPECT_EQ(heap, 1u);
  // Strictly greater, because the terminator needs a byte beyond length.
  EXPECT_GT(capacity, length);
  heap_free(text);
}

TEST_F(Stringify, AppendsAfterExistingText) {
  char storage[64] = "ab";
  // length is input as well as output: writing starts there, and the two characters before it must
  // survive.
  uint32_t length = 2;
  uint32_t capacity = sizeof storage;
  uint32_t heap = 0;
  char* text = stringify_append(integer_create(7), &length, storage, &capacity, &heap, 0);
  EXPECT_EQ(std::string(text, length), "ab7");
  EXPECT_EQ(heap, 0u);
}

// An error leaves by a jump, so the caller does not receive the returned pointer. Its variables
// must still describe storage; a heap flag set too early would make it free memory it did not get
// from the heap.
TEST_F(Stringify, ARaisedErrorLeavesTheCallersBufferAsItWas) {
  value_handle function;
  cell_alloc(value_kind::function, &function, 0);
  std::string long_text(5000, 'a');
  // The order matters: the long string forces growth beyond 64 bytes first, and only then does the
  // function raise.
  value_handle v = array_of({string_create(long_text.data(), 5000), function});
  char storage[64];
  uint32_t length = 0;
  uint32_t capacity = sizeof storage;
  uint32_t heap = 0;
  EXPECT_EQ(raised_code([&] { stringify_append(v, &length, storage, &capacity, &heap, 0); }),
            2520u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(capacity, sizeof storage);
  EXPECT_EQ(heap, 0u);
}

TEST_F(Stringify, CyclicValuesStopAtTheNestingLimit) {
  value_handle a = array_of({integer_create(1)});
  // The slot is overwritten directly in the element block, as no helper here builds a cycle.
  // Without a depth limit the three calls below would recurse without end.
  block_as<uint32_t>(cell_as<array_cell>(a)->elements)[0] = a;  // a[0] = a
  EXPECT_EQ(raised_code([&] { appended(a, 0); }), 2527u);
  EXPECT_EQ(raised_code([&] { valued(a); }), 2527u);
  EXPECT_EQ(raised_code([&] { value_clone(a); }), 2527u);
}

// ---- Integer() and Float() ----

TEST_F(Stringify, IntegerConversions) {
  const struct {
    value_handle argument;
    const char* text;  // quoted text of the result
  } cases[] = {
      {string_create("42", 2), "42"},
      {string_create("-7.9", 4), "-7"},
      {string_create("+7", 2), "7"},
      {string_create("12abc", 5), "12"},
      {string_create("", 0), "0"},
      {string_create("4294967301", 10), "5"},
      {string_create("1e20", 4), "100000000000000000000.0"},
      {string_create("0x1F", 4), "31"},
      {float_create(2147483648.0), "-2147483648"},
      {float_create(-2.5), "-2"},
      {float_create(NAN), "-2147483648"},
      {integer_create(9), "9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(testing_harness::quoted_text(builtin_Integer(c.argument)), c.text) << c.text;
  EXPECT_EQ(raised_code([] { builtin_Integer(h_true); }), 1410u);
  // An exponent mark without digits is refused with 1405, unlike other trailing letters, which are
  // ignored.
  EXPECT_EQ(raised_code([] { builtin_Integer(string_create("1.5e", 4)); }), 1405u);
}

// Text without a leading number gives 0.0 rather than an error, whereas null raises 1415.
TEST_F(Stringify, FloatConversions) {
  const struct {
    value_handle argument;
    const char* text;
  } cases[] = {
      {integer_create(7), "7.0"},
      {float_create(2.5), "2.5"},
      {string_create("1.25", 4), "1.25"},
      {string_create("-3", 2), "-3.0"},
      {string_create("abc", 3), "0.0"},
  };
  for (const auto& c : cases) {
    value_handle f = builtin_Float(c.argument);
    EXPECT_EQ(kind_of(f), value_kind::float_);
    EXPECT_EQ(testing_harness::quoted_text(f), c.text);
  }
  EXPECT_EQ(raised_code([] { builtin_Float(h_null); }), 1415u);
}

// ---- value_clone ----

// True when no container of `a` is also a container of `b`.
bool shares_no_container(value_handle a, value_handle b) {
  // The range test depends on the order of value_kind: kinds from array to hash count as
  // containers. An equal handle of another kind, such as a constant, is allowed.
  if (a == b && kind_of(a) >= value_kind::array && kind_of(a) <= value_kind::hash) return false;
  // Only arrays are walked further. A hash is compared by its handle alone, so containers inside
  // it are not looked at.
  if (kind_of(a) != value_kind::array) return true;
  auto* x = cell_as<array_cell>(a);
  auto* y = cell_as<array_cell>(b);
  // Two separate cells could still point to one element block, and a write through either would
  // then show in both.
  if (x->elements == y->elements) return false;
  // The index runs to the count of a and is used on b too, so both must have the same shape.
  for (uint32_t i = 0; i < x->count; i++)
    if (!shares_no_container(block_as<uint32_t>(x->elements)[i], block_as<uint32_t>(y->elements)[i]))
      return false;
  return true;
}

TEST_F(Stringify, CloneOfArraysSharesNothing) {
  value_handle source = run_value("[[1, 'a'], [[2.5]], true, null]");
  value_handle copy = value_clone(source);
  EXPECT_EQ(valued(copy), valued(source));
  EXPECT_TRUE(shares_no_container(source, copy));
  // The spare room is cloned along with the elements; the capacity is not cut down to the count.
  EXPECT_EQ(cell_as<array_cell>(copy)->capacity, cell_as<array_cell>(source)->capacity);
  // Strings are copied, constants kept as themselves.
  value_handle first = block_as<uint32_t>(cell_as<array_cell>(copy)->elements)[0];
  value_handle source_first = block_as<uint32_t>(cell_as<array_cell>(source)->elements)[0];
  EXPECT_NE(block_as<uint32_t>(cell_as<array_cell>(first)->elements)[1],
            block_as<uint32_t>(cell_as<array_cell>(source_first)->elements)[1]);
  EXPECT_EQ(block_as<uint32_t>(cell_as<array_cell>(copy)->elements)[2], h_true);
}

TEST_F(Stringify, CloneOfAHashKeepsItsClass) {
  value_handle source = run_value("({a: [1], b: 'x'})");
  // The class is set by hand on a plain hash. Interning the same text again yields the same atom,
  // which is what the comparison after the clone relies on.
  cell_as<hash_cell>(source)->class_atom = atom_intern_text("Point", 5);
  value_handle copy = value_clone(source);
  EXPECT_NE(copy, source);
  EXPECT_EQ(cell_as<hash_cell>(copy)->class_atom, atom_intern_text("Point", 5));
  EXPECT_EQ(valued(copy), "{a:[1],b:\"x\"}");
  // Pair 0 holds the array [1], so different handles show that the clone goes deeper than the hash
  // itself.
  EXPECT_NE(block_as<value_pair>(cell_as<hash_cell>(copy)->pairs)[0].value,
            block_as<value_pair>(cell_as<hash_cell>(source)->pairs)[0].value);
}

TEST_F(Stringify, CloneSharesErrorsAndCopiesScalars) {
  // Retained at once so that the test holds one reference; the counts below start from it.
  value_handle error = value_retain(error_create(error_code_number, "1", 1, "m", 1));
  EXPECT_EQ(value_clone(error), error);
  value_handle held = value_retain(array_of({error}));
  value_handle copy = value_retain(value_clone(held));
  EXPECT_EQ(block_as<uint32_t>(cell_as<array_cell>(copy)->elements)[0], error);
  EXPECT_EQ(value_count(error), 3);  // the test, the source and the copy
  // The copy's only reference was taken by the test, so this frees the copy, which in turn gives
  // up its hold on the error: 3 becomes 2.
  value_release(copy);
  EXPECT_EQ(value_count(error), 2);

  value_handle f;
  auto* cell = reinterpret_cast<float_cell*>(cell_alloc(value_kind::float_, &f, 0));
  // A subtype other than the plain number does not carry over: the clone keeps the value 1.5 but
  // is an ordinary float.
  cell->subtype = float_mongo_database;
  cell->value = 1.5;
  value_handle f_copy = value_clone(f);
  EXPECT_EQ(cell_as<float_cell>(f_copy)->subtype, float_number);
  EXPECT_EQ(cell_as<float_cell>(f_copy)->value, 1.5);

  value_handle s = value_clone(string_create("abc", 3));
  // The clone of a 3-character string has a capacity of 11, eight more than its length.
  EXPECT_EQ(cell_as<string_cell>(s)->capacity, 11u);
}

// A constant is refused when it is the argument itself, though cloning an array keeps true and
// null as elements. A single refused element makes the whole clone fail with 1420.
TEST_F(Stringify, CloneRefusesWhatCannotBeCopied) {
  value_handle function;
  cell_alloc(value_kind::function, &function, 0);
  EXPECT_EQ(raised_code([] { value_clone(h_true); }), 1420u);
  EXPECT_EQ(raised_code([&] { value_clone(function); }), 1420u);
  EXPECT_EQ(raised_code([&] { value_clone(block_value(value_kind::connection)); }), 1420u);
  EXPECT_EQ(raised_code([&] { value_clone(array_of({integer_create(1), function})); }), 1420u);
}

}  // namespace

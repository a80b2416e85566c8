// The reply encoders byte for byte: fields, typed values, records, rows
// cells, sendToFront and alertToFront.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/journal.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/reply_encoding.h"
#include "tests/unit/script_harness.h"

using namespace zolk;

namespace {

// Checks the exact bytes of the reply format, from single fields up to whole records printed by
// evaluated statements. A field starts with a character that gives the number of digits in its
// length, counted from a base that tells the kind: '0' for plain text, 'A' for percent-encoded
// text, 'N' for integers and 'a' for floats, where the last two give the text's own length
// instead. Statement tests build a node, evaluate it with stdout captured and compare the print,
// with any raised code added behind it.
class ReplyEncoding : public ::testing::Test {
 protected:
  void SetUp() override {
    store_reset();
    names_reset();
    variables_reset();
    frames_reset();
    journal_reset();
    reply_reset();
    g_errors.command_line_mode = 0;
    frame_push(frame_type::try_);
  }
  // The mode is global and one test sets it to 1; left on, it would silence the records that later
  // tests expect.
  void TearDown() override { g_errors.command_line_mode = 0; }

  static name_atom atom(const char* text) { return atom_intern_text(text, static_cast<uint32_t>(strlen(text))); }
  static value_handle str(const std::string& s) {
    return string_create(s.data(), static_cast<uint32_t>(s.size()));
  }
  // The value is retained for the variable, which thus holds a reference of its own.
  static void set_global(const char* name, value_handle v) { var_set(atom(name), value_retain(v)); }

  static value_handle array_of(const std::vector<value_handle>& elements) {
    value_handle h;
    auto* a = reinterpret_cast<array_cell*>(cell_alloc(value_kind::array, &h, 0));
    void* block;
    // Room for ten handles beyond the elements, 4 bytes each. The cyclic test relies on this spare
    // room when it writes a second slot directly.
    a->elements = block_alloc(static_cast<int32_t>((elements.size() + 10) * 4), &block);
    a->capacity = static_cast<uint32_t>(elements.size() + 10);
    for (size_t i = 0; i < elements.size(); i++) static_cast<uint32_t*>(block)[i] = value_retain(elements[i]);
    a->count = static_cast<uint32_t>(elements.size());
    return h;
  }
  static value_handle date_of(int year, int month, int day, int hour, int minute, int second, int ms) {
    value_handle h;
    auto* d = reinterpret_cast<date_cell*>(cell_alloc(value_kind::date, &h, 0));
    d->year = static_cast<uint16_t>(year);
    // Months are stored from 0, so January goes in as 0.
    d->month = static_cast<uint8_t>(month - 1);
    // The weekday sits in the upper three bits and the day in the lower five: day 2 gives 64 + 2 =
    // 66. The weekday is fixed at 2 whatever the date.
    d->weekday_day = static_cast<uint8_t>(2 << 5 | day);
    d->hour = static_cast<uint8_t>(hour);
    d->minute = static_cast<uint8_t>(minute);
    d->second = static_cast<uint8_t>(second);
    d->milliseconds = static_cast<uint32_t>(ms);
    return h;
  }
  static value_handle node(uint8_t opcode, const std::vector<uint32_t>& operands) {
    return node_create(opcode, static_cast<int32_t>(operands.size()), operands.data(), make_position(1, 1));
  }

  // Evaluates a node; the reply printed, or "ERROR <code>" after a raise.
  static std::string run(value_handle statement) {
    testing::internal::CaptureStdout();
    // The raise is caught inside the capture, so the capture is ended on both paths and output
    // printed before an error is kept.
    testing_harness::raised_jump r =
        testing_harness::raised_by([&] { value_discard(eval_value(statement)); });
    std::string error = r.raised ? "ERROR " + r.code : "";
    std::string out = testing::internal::GetCapturedStdout();
    return error.empty() ? out : out + error;
  }
  static std::string send(const std::string& name, value_handle value) {
    return run(node(op_sendToFront, {str(name), value}));
  }
  // The bytes are copied out because the field's buffer belongs to f and ends with it.
  static std::string encode(const std::string& text) {
    counted_field f(text.data(), static_cast<uint32_t>(text.size()));
    return std::string(f.data(), f.length());
  }
};

TEST_F(ReplyEncoding, CountedNumbers) {
  char out[counted_number_size];
  // The lead character is '0' plus the number of digits: 12 has two, giving "212". Ten digits run
  // past '9' to ':', the next character in ASCII.
  const std::pair<uint32_t, const char*> cases[] = {{0, "10"}, {12, "212"}, {123456, "6123456"},
                                                     {4294967295u, ":4294967295"}};
  for (const auto& c : cases) {
    uint32_t n = counted_number(c.first, out);
    EXPECT_EQ(std::string(out, n), c.second);
  }
}

TEST_F(ReplyEncoding, CountedFields) {
  // The length is that of the encoded text: "a b" becomes a%20b, five characters, and B is 'A'
  // plus one digit. The last row passes its size explicitly, as the text would otherwise end at
  // the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", "10"},
      {"a", "11a"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "C18%E6%97%A5%E6%9C%AC"},
      {"AZaz09;,/?:@&=+$-_.*'()#", "224AZaz09;,/?:@&=+$-_.*'()#"},
      {"a b", "B5a%20b"},
      {"^%\"<", "C12%5E%25%22%3C"},
      {std::string("a\0b", 3), "B5a%00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.first), c.second) << c.first;
}

TEST_F(ReplyEncoding, LongFieldsGrowOntoTheHeap) {
  std::string text(1000, ' ');
  std::string expected = "E3000";
  for (int i = 0; i < 1000; i++) expected += "%20";
  EXPECT_EQ(encode(text), expected);

  char storage[8];
  char* buffer = storage;
  uint32_t capacity = sizeof storage, heap = 0;
  // The result needs eight characters and a NUL, one more than the storage has. The call therefore
  // moves buffer to the heap, sets the heap flag and updates the capacity, and the caller has to
  // free it.
  uint32_t n = front_encode("abcdef", 6, &buffer, &capacity, &heap);
  EXPECT_EQ(std::string(buffer, n), "16abcdef");
  EXPECT_EQ(heap, 1u);
  EXPECT_EQ(capacity, 8u + 6 + 10 + 1);
  heap_free(buffer);
}

TEST_F(ReplyEncoding, FixedEncodingWritesBeforeTheEleventhByte) {
  char buffer[64];
  char* start = nullptr;
  // Seven bytes are passed, but encoding ends at the NUL after "a b". The payload goes to offset
  // 10 and the prefix is put directly before it, so with the two characters "B5" the result starts
  // at offset 8.
  uint32_t n = front_encode_fixed("a b\0zzz", 7, &start, buffer, sizeof buffer);
  EXPECT_EQ(std::string(start, n), "B5a%20b");
  EXPECT_EQ(start + 2, buffer + 10);
  EXPECT_EQ(start[n], '\0');
}

TEST_F(ReplyEncoding, FixedEncodingOverflow) {
  char buffer[16];  // five payload bytes and the NUL
  char* start = nullptr;
  // Cutting is allowed for plain text: the first five letters are kept and the prefix states the
  // shortened length.
  uint32_t n = front_encode_fixed("abcdefgh", 8, &start, buffer, sizeof buffer, fixed_overflow::cut);
  EXPECT_EQ(std::string(start, n), "15abcde");

  auto code_of = [&](const char* text, fixed_overflow mode) {
    testing_harness::raised_jump r = testing_harness::raised_by([&] {
      front_encode_fixed(text, static_cast<uint32_t>(strlen(text)), &start, buffer, sizeof buffer, mode);
    });
    return r.raised ? r.code : std::string("none");
  };
  EXPECT_EQ(code_of("abcdefgh", fixed_overflow::refuse), "1585");
  EXPECT_EQ(code_of("abc d", fixed_overflow::cut), "1585");    // the escape does not fit
  EXPECT_EQ(code_of("abcdefg h", fixed_overflow::cut), "1585");  // cut, then an escape
  // The boundary case: "ab%20" takes exactly the five payload bytes, so even refuse mode lets it
  // through.
  EXPECT_EQ(code_of("ab ", fixed_overflow::refuse), "none");
}

TEST_F(ReplyEncoding, PercentEncodeIntoListedPositions) {
  char out[32] = "xy";
  // The caller lists the offsets to escape, here the space and the slash. A counted field would
  // leave the slash alone, so the choice lies with the list and not with this function.
  const uint32_t positions[] = {1, 3};
  // Writing starts at offset 2, behind the existing "xy", and the returned length includes those
  // two characters.
  uint32_t n = percent_encode_into("a b/c", 5, 2, positions, out, 2, sizeof out);
  EXPECT_EQ(std::string(out, n), "xya%20b%2Fc");
  char small[8];
  // The encoded text takes nine bytes, one more than the buffer has.
  EXPECT_THROW(percent_encode_into("a b/c", 5, 2, positions, small, 0, sizeof small), script_jump);
}

TEST_F(ReplyEncoding, SendVariableNamedByStringLiteral) {
  set_global("a", integer_create(42));
  // With a single operand the string is the variable's name and its value is looked up: s, the
  // name field 11a, then P42, where P is 'N' plus two digits.
  EXPECT_EQ(run(node(op_sendToFront, {str("a")})), "s11aP42");
  EXPECT_EQ(g_reply.variable_records, 1u);
  // A variable reference names itself; a missing one is created undefined.
  set_global("b", str("x y"));
  EXPECT_EQ(run(node(op_sendToFront, {atom("b")})), "s11bB5x%20y");
  EXPECT_EQ(run(node(op_sendToFront, {str("missing")})), "s17missing10");
}

TEST_F(ReplyEncoding, SendScalarValues) {
  // Numbers carry their text length in the lead letter: -7 has two characters, so P, and 0.1 has
  // three, so d. Undefined goes out as an empty field, and true, null and NaN as their text. A
  // date shows milliseconds only when they are not 0.
  const std::pair<value_handle, const char*> cases[] = {
      {str("\xE6\x97\xA5\xE6\x9C\xAC"), "s11tC18%E6%97%A5%E6%9C%AC"},
      {integer_create(-7), "s11tP-7"},
      {float_create(0.1), "s11td0.1"},
      {float_create(1e20), "s11tf1e+20"},
      {h_undefined, "s11t10"},
      {h_true, "s11t14true"},
      {h_null, "s11t14null"},
      {h_nan, "s11t13NaN"},
      {date_of(2024, 1, 2, 3, 4, 5, 0), "s11tC212024-01-02%2003:04:05"},
      {date_of(2024, 1, 2, 3, 4, 5, 5), "s11tC252024-01-02%2003:04:05.005"},
  };
  for (const auto& c : cases) EXPECT_EQ(send("t", c.first), c.second);
}

TEST_F(ReplyEncoding, NestedArraysPrintFirst) {
  value_handle inner = array_of({integer_create(2)});
  value_handle outer = array_of({integer_create(1), inner, str("x")});
  // The inner array is printed first as a record named ^A000001 with one element. The outer record
  // then lists three elements and puts that name, as an 8-character field, where the inner array
  // stood.
  EXPECT_EQ(send("a", outer), "A1118^A000001O2A1311aO118^A00000111x");
  EXPECT_EQ(g_reply.array_records, 2u);
  // Only the nested array uses up a serial; the outer one goes under the name given by the script.
  EXPECT_EQ(g_reply.serial, 1u);
  // The serial goes on across records.
  EXPECT_EQ(send("b", array_of({array_of({})})), "A1018^A000002A1111b18^A000002");
}

TEST_F(ReplyEncoding, HashRecords) {
  value_pair pairs[] = {{atom("k"), str("v w")}, {atom("n"), array_of({h_false})}, {atom("d"), float_create(2.5)}};
  value_handle hash = hash_create(pairs, 3);
  // The nested array again comes first. The H record then has the pair count 3, the name h, and
  // each key followed by its value, with ^A000001 standing for the array.
  EXPECT_EQ(send("h", hash), "A1118^A00000115falseH1311h11kB5v%20w11n18^A00000111dd2.5");
  EXPECT_EQ(g_reply.hash_records, 1u);
  EXPECT_EQ(g_reply.array_records, 1u);
}

TEST_F(ReplyEncoding, KindsThatCannotBeSent) {
  value_handle assoc;
  auto* a = reinterpret_cast<assoc_cell*>(cell_alloc(value_kind::assoc, &assoc, 0));
  void* block;
  // Eighty bytes hold the ten pairs of the capacity, 8 bytes each.
  a->pairs = block_alloc(80, &block);
  a->capacity = 10;
  EXPECT_EQ(send("a", assoc), "ERROR 1330");
  // The same kind has another code as an element, 1215, than as the sent value itself, 1330.
  EXPECT_EQ(send("a", array_of({integer_create(1), assoc})), "ERROR 1215");
  EXPECT_EQ(send("a", error_create(error_code_text, "E", 1, "m", 1)), "ERROR 1335");
  EXPECT_EQ(run(node(op_sendToFront, {integer_create(1), str("v")})), "ERROR 1325");
  EXPECT_EQ(run(node(op_sendToFront, {integer_create(1)})), "ERROR 1320");
  // A nested record printed before the failure stays in the stream.
  EXPECT_EQ(send("a", array_of({array_of({}), assoc})), "A1018^A000001ERROR 1215");
  // Only the inner record was completed, so the failed outer one is not counted.
  EXPECT_EQ(g_reply.array_records, 1u);
}

TEST_F(ReplyEncoding, CyclicArrayIsRefused) {
  value_handle a = array_of({integer_create(1)});
  // Slot 1 lies in the spare room left by array_of. It makes the array its own second element, so
  // following the elements would never end.
  auto* cell = cell_as<array_cell>(a);
  block_as<uint32_t>(cell->elements)[1] = value_retain(a);
  cell->count = 2;
  std::string out = send("a", a);
  // Only the closing code is compared; what may have been printed before it is left open.
  EXPECT_EQ(out.substr(out.size() - 10), "ERROR 2527");
}

TEST_F(ReplyEncoding, LongRecordsOverflowIntoChunksInOrder) {
  std::vector<value_handle> elements;
  std::string expected;
  for (int i = 0; i < 600; i++) {
    std::string text = "element-" + std::to_string(i) + "-abcdefghij";
    elements.push_back(str(text));
    // Builds each field by hand: element 0 has 20 characters, so the prefix is "2" for two digits
    // and then "20".
    expected += std::to_string(std::to_string(text.size()).size()) + std::to_string(text.size()) + text;
  }
  std::string out = send("big", array_of(elements));
  // Proves the record outgrew its buffer several times over; without that the comparison would say
  // nothing about the order of chunks.
  EXPECT_GT(out.size(), 3 * record_buffer_size);
  EXPECT_EQ(out, "A3600" + std::string("13big") + expected);
}

TEST_F(ReplyEncoding, Alerts) {
  // An alert is an ordinary variable record under a fixed 19-character name. Strings and errors
  // become its text, undefined an empty field, and an integer is refused with 1340, which is why
  // the count below is 3 after four calls.
  EXPECT_EQ(run(node(op_alertToFront, {h_undefined})), "s219XYZBCA_ALERT_ABCZYX10");
  EXPECT_EQ(run(node(op_alertToFront, {str("hi")})), "s219XYZBCA_ALERT_ABCZYX12hi");
  EXPECT_EQ(run(node(op_alertToFront, {error_create(error_code_text, "E1", 2, "bad", 3)})),
            "s219XYZBCA_ALERT_ABCZYXC37Exception:%20CODE=E1,%20MESSAGE='bad'");
  EXPECT_EQ(run(node(op_alertToFront, {integer_create(3)})), "ERROR 1340");
  EXPECT_EQ(g_reply.variable_records, 3u);
}

TEST_F(ReplyEncoding, CommandLineModePrintsNothingButCounts) {
  // Only printing is switched off: the records are still built and counted.
  g_errors.command_line_mode = 1;
  EXPECT_EQ(send("a", array_of({integer_create(1)})), "");
  EXPECT_EQ(run(node(op_alertToFront, {h_undefined})), "");
  EXPECT_EQ(g_reply.array_records, 1u);
  EXPECT_EQ(g_reply.variable_records, 1u);
}

TEST_F(ReplyEncoding, RowsCellsOverflowLikeOneRun) {
  front_buffer buffer = {};
  std::string expected;
  for (int i = 0; i < 300; i++) {
    std::string number = std::to_string(i * 7);
    // With base 'N' the lead letter is added from the length, so 14 becomes P14. With base 0 the
    // bytes go in as they are, because that cell is already encoded.
    front_cell_append(&buffer, number.data(), static_cast<uint32_t>(number.size()), 'N');
    expected += static_cast<char>('N' + number.size()) + number;
    front_cell_append(&buffer, "13abc", 5, 0);
    expected += "13abc";
  }
  // Without an overflow the chain would be empty and the test would miss its point.
  EXPECT_NE(buffer.chain.oldest, nullptr);
  testing::internal::CaptureStdout();
  // The chain holds the older chunks, so it is printed before what is still in the buffer; the
  // other order would swap the cells.
  front_chain_print(&buffer.chain);
  front_print("%.*s", static_cast<int>(buffer.used), buffer.cells);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(buffer.chain.oldest, nullptr);
}

TEST_F(ReplyEncoding, RowsCellsWithoutMemoryRaise1345) {
  front_buffer buffer = {};
  std::string big(2000, 'x');
  // Armed only once the text exists, so that the failure hits the append.
  heap_fail_after(1);
  testing_harness::raised_jump r = testing_harness::raised_by(
      [&] { front_cell_append(&buffer, big.data(), static_cast<uint32_t>(big.size()), 0); });
  EXPECT_TRUE(r.raised) << "no error";
  EXPECT_EQ(r.code, "1345");
  // The switch is global and would reach later tests. The checks before it are EXPECT and not
  // ASSERT, so this line runs even when they fail.
  heap_fail_after(0);
}

TEST_F(ReplyEncoding, DateTextIsCutToItsBuffer) {
  char out[12];
  // Twelve bytes leave room for eleven characters and the NUL, so the text ends right after the
  // space behind the date.
  uint32_t n = date_text(date_of(2024, 12, 31, 23, 59, 58, 0), out, sizeof out);
  EXPECT_EQ(std::string(out, n), "2024-12-31 ");
}

}  // namespace

// Math, Number, String and Object statics.
#include "builtins/statics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "builtins/builtin_texts.h"
#include "builtins/method_tables.h"
#include "engine/api.h"
#include "platform/random.h"
#include "platform/math_library.h"

namespace zolk {

namespace {

// Computes the static methods on value handles: the arguments' kinds are checked first, then the
// numbers or texts are read, and the outcome becomes a new value, an argument handed back, or NaN.
// The four rounding methods share one helper, as do the two that build text from codes and the two
// that pick an extreme; the parsers share a trimmed view of the text. Unsuitable numbers mostly
// give NaN, while bad codes and key sources raise an error. Math and key methods read their
// arguments without looking at the count, so the caller must supply enough of them.
bool is_integer(value_handle h) { return kind_of(h) == value_kind::integer; }
bool is_float(value_handle h) { return kind_of(h) == value_kind::float_; }
bool is_number(value_handle h) { return is_number_kind(kind_of(h)); }

// ceil, floor, trunc and round: `null` is 0, an Integer is its own result.
value_handle integral(value_handle x, double (*operation)(double)) {
  // Tested before the kind checks, since null would otherwise fall through to NaN.
  if (x == h_null) return integer_create(0);
  if (is_integer(x)) return x;
  if (!is_float(x)) return h_nan;
  return integer_create(double_to_int32(operation(float_value(x))));
}

// A call's argument that only the call itself holds: a temporary.
bool held_by_call_only(value_handle h) { return value_count(h) <= 1; }

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

constexpr uint32_t number_text_limit = 4095;

// The text that parseInt and parseFloat read, blanks and tabs dropped at
// both ends: a String's text (its first 4095 bytes), else the text form.
class number_text {
 public:
  explicit number_text(value_handle value) : text_(value) {
    begin_ = text_.text();
    uint32_t length = text_.length();
    // The cut comes before the trimming, so leading blanks use up part of the 4095 bytes.
    if (kind_of(value) == value_kind::string && length > number_text_limit)
      length = number_text_limit;
    end_ = begin_ + length;
    while (begin_ < end_ && is_blank_or_tab(*begin_)) begin_++;
    while (end_ > begin_ && is_blank_or_tab(end_[-1])) end_--;
  }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }

 private:
  // begin_ and end_ are taken from this member's text, so they are usable only while the
  // number_text lives. Trimming moves just the pointers: end_ need not stand at a NUL.
  value_text text_;
  const char* begin_;
  const char* end_;
};

int32_t digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above the highest radix, 36, so any other character ends the digit loop of parseInt. A letter
  // counts by its value: 'f' is 15, a digit in radix 16 but a stop in radix 10.
  return 99;
}

// fromCharCode and fromCodePoint: Integer codes up to highest, each written
// as UTF-8.
value_handle string_from_codes(const value_handle* args, int32_t count, uint32_t highest,
                               uint32_t type_code, uint32_t range_code,
                               const char* range_message) {
  // No code up to 0x10FFFF takes more than 4 bytes in UTF-8. Widening before the multiplication
  // keeps the product from overflowing 32 bits.
  text_room room(static_cast<uint64_t>(count) * 4);
  char* out = room.data();
  uint32_t length = 0;
  for (int32_t i = 0; i < count; i++) {
    if (!is_integer(args[i]))
      raise_eval_error(type_code, "String.fromCharCodeの引数不正(非整数)");
    // As unsigned, a negative code turns huge (-1 becomes 0xFFFFFFFF), so the one comparison with
    // highest refuses it too.
    auto code = static_cast<uint32_t>(integer_value(args[i]));
    if (code > highest) raise_eval_error(range_code, "%s", range_message);
    // Each code is written right behind the last: 65 takes 1 byte and 0x3042 takes 3, giving
    // length 4.
    length += utf8_encode(code, out + length);
  }
  return string_create(out, length);
}

}  // namespace

// ---- Math ---------------------------------------------------------------------

value_handle math_abs(const value_handle* args, int32_t count) {
  value_handle x = args[0];
  if (is_integer(x)) {
    int32_t v = integer_value(x);
    // Negated as unsigned because negating the lowest int32 would overflow; that value,
    // -2147483648, comes out unchanged.
    int32_t a = v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
    // A value with another holder must not change under it, so it gets a new Integer; a temporary
    // is overwritten and returned, which spares an allocation.
    if (!held_by_call_only(x)) return integer_create(a);
    cell_as<integer_cell>(x)->value = a;
    return x;
  }
  if (!is_float(x)) return h_nan;
  double a = std::fabs(float_value(x));
  if (!held_by_call_only(x)) return float_create(a);
  cell_as<float_cell>(x)->value = a;
  return x;
}

value_handle math_ceil(const value_handle* args, int32_t count) {
  return integral(args[0], std::ceil);
}

value_handle math_floor(const value_handle* args, int32_t count) {
  return integral(args[0], std::floor);
}

value_handle math_trunc(const value_handle* args, int32_t count) {
  return integral(args[0], std::trunc);
}

value_handle math_round(const value_handle* args, int32_t count) {
  return integral(args[0], round_half_away);  // halves away from zero
}

value_handle math_random(const value_handle* args, int32_t count) {
  static bool seeded = false;
  // Seeded on the first call only. The seed counts whole seconds, so seeding on each call would
  // repeat the same number within a second.
  if (!seeded) {
    srand15(static_cast<uint32_t>(std::time(nullptr)));
    seeded = true;
  }
  return float_create(rand15() / 32767.0);
}

value_handle math_pow(const value_handle* args, int32_t count) {
  value_handle a = args[0];
  value_handle b = args[1];
  if (!is_number(a) || !is_number(b)) return h_nan;
  double x = number_value(a);
  double y = number_value(b);
  // This test precedes the one for a zero base, so 0 to the power 0 is 1.
  if (y == 0) return integer_create(1);
  if (x == 0) return integer_create(0);
  if (x < 0 && y < 1) return h_nan;
  double p = math_power(x, y);
  // Two Integers stay an Integer only from exponent 1 up: 2 and 10 give 1024, while 2 and -1 give
  // the Float 0.5.
  if (is_integer(a) && is_integer(b) && y >= 1) return integer_create(double_to_int32(p));
  return float_create(p);
}

value_handle math_minmax(const value_handle* args, int32_t count, num_comparator replaces) {
  value_handle winner = args[0];
  if (!is_number(winner)) return h_nan;
  for (int32_t i = 1; i < count; i++) {
    if (!is_number(args[i])) return h_nan;
    // Only the handle moves, so the winner keeps its kind: an Integer that beats a Float is
    // returned as an Integer.
    if (replaces(number_value(winner), number_value(args[i]))) winner = args[i];
  }
  return winner;
}

value_handle math_min(const value_handle* args, int32_t count) {
  return math_minmax(args, count, cmp_num_gt);
}

value_handle math_max(const value_handle* args, int32_t count) {
  return math_minmax(args, count, cmp_num_lt);
}

// ---- Number -------------------------------------------------------------------

value_handle number_parseInt(value_handle value, value_kind kind, const value_handle* args,
                             int32_t count) {
  number_text text(value);
  const char* p = text.begin();
  const char* end = text.end();
  bool negative = false;
  // Either sign is stepped over, but only '-' sets negative. This comes before the prefix test, so
  // "-0x1F" is read as -31.
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int32_t radix = 10;
  if (count >= 2) {
    if (!is_integer(args[1])) return h_nan;
    radix = integer_value(args[1]) & 0xFF;
    if (radix < 2 || radix > 36) return h_nan;
  } else if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // The prefix counts only when no radix argument was passed. With nothing behind it, as in
    // "0x", no digit is found and the result is NaN.
    radix = 16;
    p += 2;
  }
  // Unsigned, so that a long run of digits wraps modulo 2^32 instead of overflowing a signed type.
  uint32_t v = 0;
  const char* digits = p;
  for (; p < end && digit_value(*p) < radix; p++)
    v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit_value(*p));
  // Not one digit was read. Text after the digits is ignored: "12px" gives 12, "px" gives NaN.
  if (p == digits) return h_nan;
  return integer_create(static_cast<int32_t>(negative ? 0u - v : v));
}

value_handle number_parseFloat(value_handle value, value_kind kind, const value_handle* args,
                               int32_t count) {
  number_text text(value);
  char buffer[number_text_limit + 1];
  auto length = static_cast<size_t>(text.end() - text.begin());
  // number_text limits only Strings; the text form of another kind may be longer and must be cut
  // to fit the buffer.
  if (length > number_text_limit) length = number_text_limit;
  std::memcpy(buffer, text.begin(), length);
  // strtod needs a terminated text, which the trimmed range does not provide; hence the copy.
  buffer[length] = '\0';
  char* stop = buffer;
  double v = std::strtod(buffer, &stop);
  // strtod leaves stop at the start when it could convert nothing. Otherwise the longest numeric
  // beginning counts, and the result is a Float even for "42".
  if (stop == buffer) return h_nan;
  return float_create(v);
}

value_handle number_isInteger(value_handle value, value_kind kind, const value_handle* args,
                              int32_t count) {
  if (kind == value_kind::integer) return h_true;
  if (kind != value_kind::float_) return h_false;
  char text[float_text_size];
  // The fraction is judged after rounding to ten decimals: 2.5 prints as "2.5000000000" and is
  // refused, while 2.00000000001 prints as "2.0000000000" and passes.
  std::snprintf(text, sizeof text, "%.10f", float_value(value));
  const char* point = std::strchr(text, '.');
  if (point == nullptr) return h_true;
  for (const char* p = point + 1; *p != '\0'; p++)
    if (*p != '0') return h_false;
  return h_true;
}

// ---- String and Object --------------------------------------------------------

value_handle string_fromCharCode(const value_handle* args, int32_t count) {
  // Differs from fromCodePoint only in the highest code, the error codes and the range message.
  return string_from_codes(args, count, 0xFFFF, 2400, 2405,
                           "String.fromCharCodeの引数不正(UTF16の範囲外)");
}

value_handle string_fromCodePoint(const value_handle* args, int32_t count) {
  return string_from_codes(args, count, 0x10FFFF, 2410, 2415,
                           "String.fromCharCodeの引数不正(ユニコードの範囲外)");
}

// The keys methods of the Array, associative array and Hash families.
value_handle object_keys(const value_handle* args, int32_t count) {
  value_handle o = args[0];
  switch (kind_of(o)) {
    case value_kind::array:
      // The lookup's result is called at once, so each of the three tables must keep its "keys"
      // entry. The count of 0 tells the method that it has no arguments, although args still holds
      // the object.
      return array_method_find("keys", 0)(cell_as<array_cell>(o), args, 0);
    case value_kind::assoc:
      return assoc_method_find("keys", 0)(cell_as<assoc_cell>(o), args, 0);
    case value_kind::hash:
      // Methods of the Hash family also take the handle itself, beside the cell.
      return hash_method_find("keys", 0)(cell_as<hash_cell>(o), args, 0, o);
    default:
      raise_eval_error(2420, "Object.keysの引数不正");
  }
}

}  // namespace zolk

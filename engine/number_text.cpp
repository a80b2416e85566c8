// The number reader shared by the tokenizer and the value-to-text code:
// decimal and hexadecimal number texts to an integer or a double.
#include "engine/number_text.h"

#include <cstdlib>

#include "engine/errors.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "platform/math_library.h"

namespace zolk {

namespace {

// Digits beyond these limits are read by strtod: a 64-bit accumulator holds
// 19 decimal digits, and 10^22 is the largest power of ten a double holds
// exactly.
constexpr int exact_digit_limit = 19;
constexpr int exact_power_limit = 22;
constexpr int64_t exponent_cap = 100000;

[[noreturn]] void raise_bad_number(const char* start) {
  raise_parse_error(1405, "数字のフォーマット不正 '%s'", text_snippet(start, 120));
}

struct digit_run {
  uint64_t value = 0;
  int count = 0;        // all digits
  int significant = 0;  // digits from the first nonzero one on
};

const char* read_digits(const char* p, digit_run* run) {
  for (; is_digit(*p); ++p) {
    int d = *p - '0';
    ++run->count;
    if (run->significant > 0 || d != 0) ++run->significant;
    if (run->significant <= exact_digit_limit) run->value = run->value * 10 + static_cast<uint64_t>(d);
  }
  return p;
}

// p stands on the exponent letter. A '.' or a second exponent letter after
// the exponent digits is malformed.
const char* read_exponent(const char* p, const char* start, int64_t* exponent) {
  ++p;
  int64_t sign = 1;
  if (*p == '+' || *p == '-') {
    if (*p == '-') sign = -1;
    ++p;
  }
  if (!is_digit(*p)) raise_bad_number(start);
  int64_t value = 0;
  for (; is_digit(*p); ++p) {
    if (value < exponent_cap) value = value * 10 + (*p - '0');
  }
  if (*p == '.' || *p == 'e' || *p == 'E') raise_bad_number(start);
  *exponent = value * sign;
  return p;
}

// p stands after "0x". More than 15 hexadecimal digits continue in a double.
int read_hex(const char** text, const char* p, double* f, int64_t* i, int32_t sign) {
  uint64_t value = 0;
  double big = 0;
  bool in_double = false;
  for (int d; (d = hex_digit_value(*p)) >= 0; ++p) {
    if (!in_double && (value >> 59) != 0) {
      in_double = true;
      big = static_cast<double>(value);
    }
    if (in_double) {
      big = big * 16 + d;
    } else {
      value = value * 16 + static_cast<uint64_t>(d);
    }
  }
  *text = p;
  if (in_double) {
    *f = big * sign;
    return 1;
  }
  *i = static_cast<int64_t>(value) * sign;
  return 0;
}

}  // namespace

int parse_number_text(const char** text, double* f, int64_t* i, int32_t sign) {
  const char* start = *text;
  const char* p = start;
  if (p[0] == '0' && p[1] == 'x') return read_hex(text, p + 2, f, i, sign);
  digit_run whole;
  digit_run fraction;
  bool is_float = false;
  if (*p == '.') {
    p = read_digits(p + 1, &fraction);
    if (fraction.count == 0) raise_bad_number(start);
    is_float = true;
  } else {
    p = read_digits(p, &whole);
    if (*p == '.') {
      p = read_digits(p + 1, &fraction);
      is_float = true;
    }
  }
  if (is_float && *p == '.') raise_bad_number(start);
  int64_t exponent = 0;
  bool has_exponent = *p == 'e' || *p == 'E';
  if (has_exponent) {
    p = read_exponent(p, start, &exponent);
    is_float = true;
  }
  *text = p;
  bool long_form = whole.significant > exact_digit_limit ||
                   fraction.significant > exact_digit_limit || fraction.count > exact_power_limit;
  if (!is_float && !long_form && whole.value <= static_cast<uint64_t>(INT64_MAX)) {
    *i = static_cast<int64_t>(whole.value) * sign;
    return 0;
  }
  if (long_form) {
    *f = std::strtod(start, nullptr) * sign;
    return 1;
  }
  double value = static_cast<double>(fraction.value) / exact_power_of_ten(fraction.count) +
                 static_cast<double>(whole.value);
  if (has_exponent) value *= math_power(10.0, static_cast<double>(exponent));
  *f = value * sign;
  return 1;
}

const char* parse_number_literal(const char* text, value_handle* out, int32_t sign) {
  const char* p = text;
  double f;
  int64_t i;
  if (parse_number_text(&p, &f, &i, sign)) {
    *out = float_create(f);
    return p;
  }
  uint64_t magnitude = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  if (magnitude < (uint64_t{1} << 32)) {
    *out = integer_create(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i))));
  } else {
    *out = float_create(static_cast<double>(i));
  }
  return p;
}

}  // namespace zolk

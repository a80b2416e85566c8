// Date values: making date_cells, reading date texts and components,
// Date(...) and the statics Date.now, Date.parse and Date.UTC.
#include "builtins/date_values.h"

#include <cstring>

#include "engine/api.h"
#include "platform/clock.h"

namespace zolk {

// Turns date texts, numbers and components into epoch seconds plus milliseconds, and packs these
// into Date cells. A text enters at date_parse_string, which hands name forms to date_parse_text;
// both move a pointer from left to right through small readers that report failure by -1 or false
// and leave the raising to the parser. Components go through components_fields instead. New Dates
// are built by date_from_time, where date_fill derives the local fields from the seconds, while
// Date.parse and Date.UTC return a Float and make no Date. The name tables are searched by column,
// so their order and widths are part of the lookup.
const char date_short_names[] = "SunMonTueWedThuFriSatJanFebMarAprMayJunJulAugSepOctNovDec";

namespace {

constexpr const char* before_1970 = "Date関連ステートメント不正(1970/01/01以前の年月日)";
constexpr const char* bad_text = "Dateで日付・時刻の文字列不正";
constexpr const char* bad_value = "Dateで日付・時刻の値不正";

// Each name is padded to 10 columns, so its column divided by 10 is the month less one: September
// starts at column 80 and gives 80 / 10 + 1 = 9. A name of another width would shift the months
// after it.
const char date_long_names[] =
    "January   February  March     April     May       June      July      August    "
    "September October   November  December  ";

// 5515 and 5510 carry the same text, so only the code tells whether the numeric or the named form
// was malformed.
[[noreturn]] void raise_bad_numeric_text() { raise_eval_error(5515, "%s", bad_text); }
[[noreturn]] void raise_bad_named_text() { raise_eval_error(5510, "%s", bad_text); }
[[noreturn]] void raise_before_1970() { raise_eval_error(5505, "%s", before_1970); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int digit_value(char c) { return c - '0'; }

const char* skip_blanks(const char* s) {
  while (is_blank(*s)) s++;
  return s;
}

// Blanks, then an optional ',' with the blanks after it.
const char* skip_comma(const char* s) {
  s = skip_blanks(s);
  return *s == ',' ? skip_blanks(s + 1) : s;
}

// One or two digits at *s: a second character among `enders`, or the end,
// leaves one digit; any other second character must be a digit. -1 when
// malformed; *s is advanced past the digits read.
int read_number(const char** s, const char* enders) {
  const char* p = *s;
  if (!is_digit(p[0])) return -1;
  // With ':' among the enders, "9:05" gives 9 and leaves *s on the ':', while "09:05" takes both
  // digits and gives the same 9. The ender itself is not consumed; the caller checks and skips it.
  if (p[1] == '\0' || std::strchr(enders, p[1]) != nullptr) {
    *s = p + 1;
    return digit_value(p[0]);
  }
  if (!is_digit(p[1])) return -1;
  *s = p + 2;
  return digit_value(p[0]) * 10 + digit_value(p[1]);
}

// An optional '.' with 1-3 digits: the number they form (0 without '.'),
// -1 when malformed.
int read_milliseconds(const char** s) {
  const char* p = *s;
  if (*p != '.') return 0;
  p++;
  if (!is_digit(*p)) return -1;
  int value = 0;
  for (int n = 1;; n++) {
    value = value * 10 + digit_value(*p++);
    // Three digits end the number whatever follows, so the result is at most 999 and needs no
    // carry into the seconds.
    if (n == 3 || *p == ' ' || *p == 'Z' || *p == '\0') break;
    if (!is_digit(*p)) return -1;
  }
  *s = p;
  return value;
}

// A month name at *s: 1-12, else -1.
int read_month_name(const char** s) {
  int32_t name = date_name_lookup(s);
  // The 0 of a weekday also becomes -1, so a weekday where a month belongs makes the text
  // malformed.
  return name >= 1 ? name : -1;
}

bool ends_time(char c) { return c == ' ' || c == 'Z' || c == 'z'; }

int number_of(const char* s, int digits) {
  int value = 0;
  for (int i = 0; i < digits; i++) value = value * 10 + digit_value(s[i]);
  return value;
}

// Year, month (1-12) and day of a text into the fields; 5505 for a year
// before 1970, month 0 or day 0.
void set_date_fields(std::tm* fields, int year, int month, int day) {
  if (year < 1970 || month == 0 || day == 0) raise_before_1970();
  // std::tm counts years from 1900 and months from 0: 2024 and month 1 are stored as 124 and 0.
  fields->tm_year = year - 1900;
  fields->tm_mon = month - 1;
  fields->tm_mday = day;
}

// "GMT" or "UTC" with an optional +hh[:]mm or -hh[:]mm: the zone's offset
// from UTC in minutes into *zone; false when malformed.
bool read_zone(const char** s, int32_t* zone) {
  // The caller has already matched the three letters, so they are skipped unchecked.
  const char* p = skip_blanks(*s + 3);
  *zone = 0;
  if (*p == '+' || *p == '-') {
    int sign = *p == '+' ? 1 : -1;
    p++;
    // The minutes are required once a sign is present, but the colon is not: "+9:30" gives 570 and
    // "-0530" gives -330, the sign applying to the whole sum.
    int hours = read_number(&p, ": ");
    if (hours < 0) return false;
    if (*p == ':') p++;
    int minutes = read_number(&p, ". Zz");
    if (minutes < 0) return false;
    *zone = sign * (hours * 60 + minutes);
  }
  *s = p;
  return true;
}

// Month and day of the named forms: "Tue, Jan 15", "Tue 15 Jan", "Jan 15",
// "15 Jan". False when malformed.
bool read_named_day(const char** s, int* month, int* day) {
  const char* p = *s;
  if (is_digit(*p)) {
    *day = read_number(&p, " ");
    p = skip_blanks(p);
    *month = read_month_name(&p);
  } else {
    int32_t name = date_name_lookup(&p);
    // 0 means a weekday was read. It is only skipped, never compared with the date, and either
    // order of month and day may follow it.
    if (name == 0) {
      p = skip_comma(p);
      if (is_digit(*p)) {
        *day = read_number(&p, ", ");
        p = skip_blanks(p);
        *month = read_month_name(&p);
      } else {
        *month = read_month_name(&p);
        p = skip_blanks(p);
        *day = read_number(&p, ", ");
      }
    } else {
      *month = name;
      p = skip_blanks(p);
      *day = read_number(&p, ", ");
    }
  }
  *s = p;
  // Failures of the readers above are collected here. Day 0 passes and is left to set_date_fields,
  // which raises 5505 for it.
  return *month >= 1 && *day >= 0;
}

// The year of the named forms: two or three digits before a blank count from
// 1900, else four digits; -1 when malformed.
int read_named_year(const char** s) {
  const char* p = *s;
  int digits = 0;
  // "99 " gives 1999 and "124 " gives 2024. Each test stops at the first character that is no
  // digit, so a short text is not read past its terminator.
  if (is_digit(p[0]) && is_digit(p[1]) && p[2] == ' ') {
    digits = 2;
  } else if (is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && p[3] == ' ') {
    digits = 3;
  } else if (is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3])) {
    *s = p + 4;
    return number_of(p, 4);
  } else {
    return -1;
  }
  *s = p + digits;
  return 1900 + number_of(p, digits);
}

// The fields of year, month, day, hours, minutes, seconds given as 1-7
// Integers, and the seventh, the milliseconds: 5520 for a value that is no
// Integer of 0 or more and for a year above 3000, 5505 before 1970 or for
// day 0. Years 0-99 count from 1900.
std::tm components_fields(const value_handle* values, int32_t count, int32_t* milliseconds) {
  // Components that are not given keep these defaults: month 0, day 1, midnight. The count must
  // not exceed 7, the size of the array.
  int32_t v[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int32_t i = 0; i < count; i++) {
    if (kind_of(values[i]) != value_kind::integer || integer_value(values[i]) < 0)
      raise_eval_error(5520, "%s", bad_value);
    v[i] = integer_value(values[i]);
  }
  if (v[0] > 3000) raise_eval_error(5520, "%s", bad_value);
  // 99 becomes 1999, whereas 24 becomes 1924 and then fails the 1970 check below.
  int32_t year = v[0] < 100 ? 1900 + v[0] : v[0];
  if (year < 1970 || v[2] == 0) raise_before_1970();
  std::tm fields{};
  fields.tm_year = year - 1900;
  // The month is zero-based here, 0 for January, unlike the 1-12 of the texts that set_date_fields
  // lowers by one.
  fields.tm_mon = v[1];
  fields.tm_mday = v[2];
  fields.tm_hour = v[3];
  fields.tm_min = v[4];
  fields.tm_sec = v[5];
  *milliseconds = v[6];
  return fields;
}

// Milliseconds of 1000 or more carry into the seconds (not into the -1 of
// fields the system could not convert).
int64_t carry_milliseconds(int64_t seconds, int32_t* milliseconds) {
  // 2500 milliseconds add 2 seconds and leave 500. The remainder is stored even when the seconds
  // are negative and stay as they are.
  int64_t whole = *milliseconds / 1000;
  *milliseconds %= 1000;
  return seconds < 0 ? seconds : seconds + whole;
}

// Seconds of a number of milliseconds written as a Float; -1 (no Date) when
// it has none.
int64_t float_seconds(double milliseconds) {
  double seconds = milliseconds / 1000.0;
  // The bounds keep the cast within int64_t, as converting a double outside its range is
  // undefined. NaN fails both comparisons and so also gives -1, which date_fill rejects with 5500.
  return seconds > -1e18 && seconds < 1e18 ? static_cast<int64_t>(seconds) : -1;
}

// The single argument of Date(...): a number is a time value in milliseconds and gets the zone
// flag, a String goes through the parser, which decides the flag itself. Any other kind gives
// undefined and raises nothing.
value_handle date_of_value(value_handle v) {
  switch (kind_of(v)) {
    case value_kind::integer:
      return date_from_time(integer_value(v) / 1000, date_zone_flag, 0);
    case value_kind::float_:
      return date_from_time(float_seconds(float_value(v)), date_zone_flag, 0);
    case value_kind::string: {
      int32_t milliseconds = 0;
      uint8_t flags = 0;
      int64_t seconds = date_parse_string(string_text(v, nullptr), &milliseconds, &flags);
      return date_from_time(seconds, flags, milliseconds);
    }
    default:
      return h_undefined;
  }
}

}  // namespace

int32_t date_tz_offset(int64_t seconds) {
  std::tm fields;
  // Seconds that cannot be converted count as offset 0 instead of raising.
  if (!clock_local_fields(seconds, &fields)) return 0;
  return static_cast<int32_t>(fields.tm_gmtoff / 60);
}

void date_fill(date_cell* date, int64_t seconds, uint8_t flags) {
  std::tm f;
  // The range is checked first because epoch_seconds is a u32 and would wrap. Nothing is written
  // before this test, the only one that raises.
  if (seconds < 0 || seconds > UINT32_MAX || !clock_local_fields(seconds, &f))
    raise_eval_error(5500, "%s", before_1970);
  // Months 0-11 fit the low four bits, so the zone flag 16 sits beside them; readers of the month
  // have to mask it off.
  date->month = static_cast<uint8_t>(f.tm_mon | flags);
  date->hour = static_cast<uint8_t>(f.tm_hour);
  // The weekday takes the top three bits and the day the low five: Tuesday the 15th is 2 << 5 | 15
  // = 79.
  date->weekday_day = static_cast<uint8_t>(f.tm_wday << 5 | f.tm_mday);
  date->minute = static_cast<uint8_t>(f.tm_min);
  date->second = static_cast<uint8_t>(f.tm_sec);
  date->year = static_cast<uint16_t>(f.tm_year + 1900);
  date->epoch_seconds = static_cast<uint32_t>(seconds);
}

value_handle date_from_time(int64_t seconds, uint8_t flags, int32_t milliseconds) {
  // The fields are built on the stack first, so a 5500 from date_fill is raised before any cell
  // has been allocated.
  date_cell fields{};
  date_fill(&fields, seconds, flags);
  fields.milliseconds = static_cast<uint32_t>(milliseconds) & date_millisecond_mask;
  value_handle h;
  auto* date = reinterpret_cast<date_cell*>(cell_alloc(value_kind::date, &h, 0));
  // The whole cell is overwritten next, so the header set by cell_alloc must be copied over or it
  // would be lost.
  fields.header = date->header;
  *date = fields;
  return h;
}

value_handle date_time_value(const date_cell* date) {
  // The product is formed as a double: u32 seconds times 1000 would overflow 32 bits, while a
  // double holds such values exactly.
  return float_create(static_cast<double>(date->epoch_seconds) * 1000.0 +
                      (date->milliseconds & date_millisecond_mask));
}

int32_t date_name_lookup(const char** text) {
  const char* s = *text;
  char word[19];
  int32_t n = 0;
  // Reading stops at 18 letters, one more than the longest word accepted, so an overlong word is
  // noticed and the terminator still fits in the buffer.
  while (n < 18 && is_letter(s[n])) {
    word[n] = s[n];
    n++;
  }
  word[n] = '\0';
  *text = s + n;
  if (n < 3 || n > 17) return -1;
  if (n == 3) {
    const char* found = std::strstr(date_short_names, word);
    if (found == nullptr) return -1;
    auto at = static_cast<int32_t>(found - date_short_names);
    // Seven weekdays fill columns 0-20. Jan at column 21 gives 21 / 3 - 6 = 1 and Dec at column 54
    // gives 12.
    return at < 21 ? 0 : at / 3 - 6;
  }
  // Words of four or more letters are sought among the months only, with case respected. A part of
  // a name matches too: "Sept" is found at column 80 and gives 9.
  const char* found = std::strstr(date_long_names, word);
  return found == nullptr ? -1 : static_cast<int32_t>(found - date_long_names) / 10 + 1;
}

int date_parse_time(const char** text, std::tm* fields) {
  const char* s = *text;
  int hours = read_number(&s, ": Zz");
  if (hours < 0) return -1;
  fields->tm_hour = hours;
  fields->tm_min = 0;
  fields->tm_sec = 0;
  // A blank or Z after the hours ends the time, leaving minutes and seconds at 0. The ending
  // character is not consumed, and *text moves only on success.
  if (!ends_time(*s)) {
    if (*s++ != ':') return -1;
    int minutes = read_number(&s, ": Zz");
    if (minutes < 0) return -1;
    fields->tm_min = minutes;
    if (!ends_time(*s)) {
      if (*s++ != ':') return -1;
      int seconds = read_number(&s, ". Zz");
      if (seconds < 0) return -1;
      fields->tm_sec = seconds;
    }
  }
  *text = s;
  return 0;
}

int64_t date_parse_string(const char* text, int32_t* milliseconds, uint8_t* flags) {
  const char* s = skip_blanks(text);
  // The third character picks the form: "2024-01-15" has a digit there, "15 Jan" a blank and "5
  // Jan" a letter. The test of s[1] keeps s[2] from being read beyond the terminator.
  if (!is_digit(s[0]) || s[1] == '\0' || !is_digit(s[2])) return date_parse_text(s, milliseconds, flags);
  int year;
  // Three digits and a blank count from 1900, so "124 " is 2024; the blank is consumed with them.
  if (is_digit(s[1]) && s[3] == ' ') {
    year = 1900 + number_of(s, 3);
    s += 4;
  } else {
    if (!is_digit(s[1]) || !is_digit(s[3])) raise_bad_numeric_text();
    year = number_of(s, 4);
    s += 4;
  }
  int month, day;
  char separator = *s;
  if (separator == '-' || separator == '/') {
    s++;
    month = read_number(&s, "/-");
    // Both separators must be the same: "2024-1/15" is malformed.
    if (month < 0 || *s++ != separator) raise_bad_numeric_text();
    day = read_number(&s, ", ");
  } else {
    // Without a separator the month needs two digits, as the day is read right behind it:
    // "20240115" gives month 1 and day 15.
    month = read_number(&s, ", ");
    if (month < 0) raise_bad_numeric_text();
    day = read_number(&s, ", ");
  }
  // A time has to follow the day, after a T or one blank.
  if (day < 0 || (*s != 'T' && *s != ' ')) raise_bad_numeric_text();
  s++;
  std::tm fields{};
  if (date_parse_time(&s, &fields) != 0) raise_bad_numeric_text();
  s = skip_blanks(s);
  int ms = read_milliseconds(&s);
  if (ms < 0) raise_bad_numeric_text();
  // The date's values are judged only after the syntax, so a malformed text raises 5515 even if
  // its year is before 1970.
  set_date_fields(&fields, year, month, day);
  *milliseconds = ms;
  *flags = 0;
  // The fields count as local time even when a Z ended the time, and the flags stay 0.
  return clock_local_seconds(fields);
}

int64_t date_parse_text(const char* text, int32_t* milliseconds, uint8_t* flags) {
  const char* s = skip_blanks(text);
  int month = -1, day = -1;
  if (!(is_letter(*s) || is_digit(*s)) || !read_named_day(&s, &month, &day))
    raise_bad_named_text();
  s = skip_comma(s);
  int year = read_named_year(&s);
  if (year < 0) raise_bad_named_text();
  s = skip_comma(s);
  std::tm fields{};
  if (date_parse_time(&s, &fields) != 0) raise_bad_named_text();
  s = skip_blanks(s);
  int ms = read_milliseconds(&s);
  if (ms < 0) raise_bad_named_text();
  s = skip_blanks(s);
  // The zone is looked for after the milliseconds; without one the fields are taken as local time.
  bool zoned = std::strncmp(s, "GMT", 3) == 0 || std::strncmp(s, "UTC", 3) == 0;
  int32_t zone = 0;
  if (zoned && !read_zone(&s, &zone)) raise_bad_named_text();
  // Unlike the numeric form, this one accepts nothing but blanks after its last part.
  if (*skip_blanks(s) != '\0') raise_bad_named_text();
  set_date_fields(&fields, year, month, day);
  *milliseconds = ms;
  *flags = zoned ? date_zone_flag : 0;
  if (!zoned) return clock_local_seconds(fields);
  int64_t seconds = clock_utc_seconds(fields);
  // The fields are read as UTC and the offset is then taken off: 09:00 with GMT+09:00 subtracts
  // 540 x 60 = 32400 seconds and gives 00:00 UTC.
  return seconds - static_cast<int64_t>(zone) * 60;
}

int64_t date_from_components(const value_handle* values, int32_t count, int32_t* milliseconds) {
  std::tm fields = components_fields(values, count, milliseconds);
  // The carry comes after the conversion, so a -1 from the clock stays -1 and date_from_time can
  // reject it.
  return carry_milliseconds(clock_local_seconds(fields), milliseconds);
}

value_handle date_now(const value_handle*, int32_t) {
  // Built from whole seconds, so the result is a multiple of 1000, whereas Date() without
  // arguments keeps its milliseconds.
  return float_create(static_cast<double>(clock_seconds()) * 1000.0);
}

value_handle date_parse(const value_handle* args, int32_t) {
  if (kind_of(args[0]) != value_kind::string) raise_eval_error(5530, "%s", bad_text);
  int32_t milliseconds = 0;
  uint8_t flags = 0;
  int64_t seconds = date_parse_string(string_text(args[0], nullptr), &milliseconds, &flags);
  // The flags are dropped, as a Float has no place for them. The seconds do not pass date_fill, so
  // its range check does not apply here.
  return float_create(static_cast<double>(seconds) * 1000.0 + milliseconds);
}

value_handle date_UTC(const value_handle* args, int32_t count) {
  int32_t milliseconds = 0;
  std::tm fields = components_fields(args, count, &milliseconds);
  // Same components as Date(...), but converted as UTC. The carry must run before the next line,
  // which adds only the remaining 0-999 milliseconds.
  int64_t seconds = carry_milliseconds(clock_utc_seconds(fields), &milliseconds);
  return float_create(static_cast<double>(seconds) * 1000.0 + milliseconds);
}

namespace ops {

value_handle date_new(op_node* node) {
  uint32_t n = node_operand_count(node);
  // Checked before any operand is evaluated; it also keeps components_fields within its seven
  // slots.
  if (n > 7) raise_eval_error(5525, "Dateで日付・時刻の文字列・値不正");
  if (n == 0) {
    int64_t seconds;
    int32_t nanoseconds;
    clock_now(&seconds, &nanoseconds);
    return date_from_time(seconds, 0, nanoseconds / 1000000);
  }
  const uint32_t* operands = node_operands(node);
  call_arguments args(n, h_undefined);
  for (uint32_t i = 0; i < n; i++) args.add(eval_value(operands[i]));
  // One argument is a time value or a text, never a year: Date(2024) lies 2 seconds after the
  // epoch. Two or more are components.
  if (n == 1) return args.finish(date_of_value(args.values()[0]));
  int32_t milliseconds = 0;
  int64_t seconds = date_from_components(args.values(), static_cast<int32_t>(n), &milliseconds);
  return args.finish(date_from_time(seconds, 0, milliseconds));
}

}  // namespace ops

}  // namespace zolk

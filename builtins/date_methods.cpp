// Date methods: getters read the cell's local fields, UTC getters convert its
// epoch seconds, setters rebuild the time from local fields and rewrite the
// cell, formatters print the fields.
#include "builtins/date_methods.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "builtins/date_values.h"
#include "engine/api.h"
#include "platform/clock.h"

namespace zolk {

namespace {

// The month is 0-based in the low four bits. The high four bits hold something separate, which
// rebuild and date_setTime hand on to date_fill.
int month_of(const date_cell* d) { return d->month & 0x0F; }
// One byte packs both values: the day in the low five bits, the weekday in the top three. 0x6F
// gives day 15 and weekday 3.
int day_of(const date_cell* d) { return d->weekday_day & 0x1F; }
int weekday_of(const date_cell* d) { return d->weekday_day >> 5; }
int milliseconds_of(const date_cell* d) {
  // The field has other bits outside the mask; code that writes only the milliseconds has to keep
  // them.
  return static_cast<int>(d->milliseconds & date_millisecond_mask);
}

// Converted afresh from the epoch seconds on each call, because the fields stored in the cell are
// local time.
std::tm utc_fields(const date_cell* d) {
  std::tm f;
  clock_utc_fields(d->epoch_seconds, &f);
  return f;
}

// The three letters of a weekday (0-6) or, at 7 + m, a month.
const char* short_name(int column) {
  // Seven weekdays and twelve months make 19 columns of three letters: February (m = 1) is column
  // 8, offset 24. An out-of-range column, possible since the month bits can hold up to 15, falls
  // back to column 0. The result is not cut off after three letters, so callers print it with a
  // precision of 3.
  return date_short_names + 3 * (column >= 0 && column < 19 ? column : 0);
}

// ---- setters ----

struct setter {
  const char* name;
  uint32_t code;
};

// Being noreturn lets the default case of date_setTime leave its seconds unset.
[[noreturn]] void raise_bad_argument(const setter& s) {
  raise_eval_error(s.code, "Dateのメソッド %s 引数不正", s.name);
}

// Units of the local fields in argument order; milliseconds last.
enum unit { unit_year, unit_month, unit_day, unit_hour, unit_minute, unit_second, unit_ms };
// Must match the number of units above, since it sizes the field array and limits the arguments in
// set_fields.
constexpr int unit_count = 7;

// Rewrites the receiver with the time of the fields (years, months and days
// as written, the rest carried over) and the milliseconds. 5505 for a year
// before 1970, a negative month or a day below 1; the receiver is changed
// only once everything succeeded.
value_handle rebuild(date_cell* d, const int32_t (&v)[unit_count]) {
  // Only these lower bounds are tested here; a month of 12 or a day of 32 goes on to
  // clock_local_seconds as written.
  if (v[unit_year] < 1970 || v[unit_month] < 0 || v[unit_day] < 1)
    raise_eval_error(5505, "Date関連ステートメント不正(1970/01/01以前の年月日)");
  std::tm f{};
  // tm_year counts from 1900, so 2024 becomes 124; tm_mon is 0-based like the stored month and
  // needs no shift.
  f.tm_year = v[unit_year] - 1900;
  f.tm_mon = v[unit_month];
  f.tm_mday = v[unit_day];
  f.tm_hour = v[unit_hour];
  f.tm_min = v[unit_minute];
  f.tm_sec = v[unit_second];
  date_cell changed = *d;
  // Works on the copy, so a failure in the conversion cannot leave the receiver half written. The
  // high month bits are taken from the old cell.
  date_fill(&changed, clock_local_seconds(f), d->month & 0xF0);
  // The time was rebuilt in whole seconds, so the milliseconds are put in separately, beside the
  // field's other bits.
  changed.milliseconds =
      (d->milliseconds & ~date_millisecond_mask) | static_cast<uint32_t>(v[unit_ms]);
  *d = changed;
  return date_time_value(d);
}

// The arguments replace the receiver's fields from unit `first` on.
value_handle set_fields(date_cell* d, const value_handle* args, int32_t count, unit first,
                        const setter& s) {
  // Starting from the current fields in unit order is what keeps the ones not given. setHours(10,
  // 30) starts at unit 3, so it writes v[3] = 10 and v[4] = 30 and leaves the seconds and
  // milliseconds alone.
  int32_t v[unit_count] = {d->year,   month_of(d), day_of(d),         d->hour,
                           d->minute, d->second,   milliseconds_of(d)};
  // Surplus arguments are ignored without a type check: setMinutes starts at unit 4 and so reads
  // at most three.
  if (count > unit_count - first) count = unit_count - first;
  for (int32_t i = 0; i < count; i++) {
    if (kind_of(args[i]) != value_kind::integer) raise_bad_argument(s);
    v[first + i] = integer_value(args[i]);
  }
  // Milliseconds do not carry into the seconds: they are or-ed into a bit field, so 1000 is an
  // error. This also runs before the receiver is touched.
  if (v[unit_ms] < 0 || v[unit_ms] > 999) raise_bad_argument(s);
  return rebuild(d, v);
}

// ---- formatters ----

value_handle formatted(const char* text, int length) {
  // A negative length, snprintf's failure result, gives an empty String. snprintf returns the full
  // length even when it cuts the text, so each caller's buffer must be large enough for the whole
  // text.
  return string_create(text, length > 0 ? static_cast<uint32_t>(length) : 0);
}

// The sign and the hour and minute magnitudes of the Date's offset.
struct offset_parts {
  char sign;
  int hours;
  int minutes;
};

offset_parts offset_of(const date_cell* d) {
  int32_t offset = date_tz_offset(d->epoch_seconds);
  int32_t hours = offset / 60;
  // The offset is in minutes. 330 gives +, 5 and 30; -210 gives -, 3 and 30. The sign comes from
  // the whole offset, so -30 keeps its minus although its hours are 0.
  return {offset >= 0 ? '+' : '-', std::abs(hours), std::abs(offset - hours * 60)};
}

}  // namespace

value_handle date_getFullYear(date_cell* d, const value_handle*, int32_t) {
  return integer_create(d->year);
}
value_handle date_getMonth(date_cell* d, const value_handle*, int32_t) {
  return integer_create(month_of(d));
}
value_handle date_getDate(date_cell* d, const value_handle*, int32_t) {
  return integer_create(day_of(d));
}
value_handle date_getDay(date_cell* d, const value_handle*, int32_t) {
  return integer_create(weekday_of(d));
}
value_handle date_getHours(date_cell* d, const value_handle*, int32_t) {
  return integer_create(d->hour);
}
value_handle date_getMinutes(date_cell* d, const value_handle*, int32_t) {
  return integer_create(d->minute);
}
value_handle date_getSeconds(date_cell* d, const value_handle*, int32_t) {
  return integer_create(d->second);
}
value_handle date_getMilliseconds(date_cell* d, const value_handle*, int32_t) {
  return integer_create(milliseconds_of(d));
}
value_handle date_getTime(date_cell* d, const value_handle*, int32_t) {
  return date_time_value(d);
}
value_handle date_getTimezoneOffset(date_cell* d, const value_handle*, int32_t) {
  // The sign is turned round: a zone ahead of UTC, with offset 540, reports -540, as in
  // JavaScript.
  return integer_create(-date_tz_offset(d->epoch_seconds));
}

value_handle date_getUTCFullYear(date_cell* d, const value_handle*, int32_t) {
  // tm_year counts from 1900; the month and weekday below are already 0-based and are returned as
  // they are.
  return integer_create(utc_fields(d).tm_year + 1900);
}
value_handle date_getUTCMonth(date_cell* d, const value_handle*, int32_t) {
  return integer_create(utc_fields(d).tm_mon);
}
value_handle date_getUTCDate(date_cell* d, const value_handle*, int32_t) {
  return integer_create(utc_fields(d).tm_mday);
}
value_handle date_getUTCDay(date_cell* d, const value_handle*, int32_t) {
  return integer_create(utc_fields(d).tm_wday);
}
value_handle date_getUTCHours(date_cell* d, const value_handle*, int32_t) {
  return integer_create(utc_fields(d).tm_hour);
}
value_handle date_getUTCMinutes(date_cell* d, const value_handle*, int32_t) {
  return integer_create(utc_fields(d).tm_min);
}

value_handle date_setFullYear(date_cell* d, const value_handle* args, int32_t count) {
  // The starting unit decides how many arguments count: all seven fields from the year, but only
  // seconds and milliseconds for setSeconds.
  return set_fields(d, args, count, unit_year, {"setFullYear", 5535});
}
value_handle date_setMonth(date_cell* d, const value_handle* args, int32_t count) {
  return set_fields(d, args, count, unit_month, {"setMonth", 5540});
}
value_handle date_setDate(date_cell* d, const value_handle* args, int32_t count) {
  return set_fields(d, args, count, unit_day, {"setDate", 5545});
}
value_handle date_setHours(date_cell* d, const value_handle* args, int32_t count) {
  return set_fields(d, args, count, unit_hour, {"setHours", 5550});
}
value_handle date_setMinutes(date_cell* d, const value_handle* args, int32_t count) {
  return set_fields(d, args, count, unit_minute, {"setMinutes", 5555});
}
value_handle date_setSeconds(date_cell* d, const value_handle* args, int32_t count) {
  return set_fields(d, args, count, unit_second, {"setSeconds", 5560});
}

value_handle date_setMilliseconds(date_cell* d, const value_handle* args, int32_t) {
  const setter s{"setMilliseconds", 5565};
  // args[0] is read whatever the count, so callers must supply at least one argument; date_setTime
  // relies on this too.
  if (kind_of(args[0]) != value_kind::integer) raise_bad_argument(s);
  int32_t ms = integer_value(args[0]);
  if (ms < 0 || ms > 999) raise_bad_argument(s);
  // The second does not change, so the cell is written directly without a rebuild. Both checks
  // come first, so a bad argument changes nothing.
  d->milliseconds = (d->milliseconds & ~date_millisecond_mask) | static_cast<uint32_t>(ms);
  return date_time_value(d);
}

// The milliseconds of t are dropped.
value_handle date_setTime(date_cell* d, const value_handle* args, int32_t) {
  int64_t seconds;
  switch (kind_of(args[0])) {
    case value_kind::integer:
      // The division truncates toward zero: 1999 gives 1, and -1 gives 0.
      seconds = integer_value(args[0]) / 1000;
      break;
    case value_kind::float_: {
      double t = float_value(args[0]);
      // The range test comes before the cast because converting a double that int64_t cannot hold
      // is undefined. NaN fails both comparisons and so gives -1, as do values out of range.
      seconds = t > -9e18 && t < 9e18 ? static_cast<int64_t>(t) / 1000 : -1;
      break;
    }
    default:
      raise_bad_argument({"setTime", 5570});
  }
  date_cell changed = *d;
  date_fill(&changed, seconds, d->month & 0xF0);
  changed.milliseconds = 0;
  *d = changed;
  return date_time_value(d);
}

value_handle date_toDateString(date_cell* d, const value_handle*, int32_t) {
  char text[64];
  // Months start at column 7 of the shared name table, hence the 7 +; the precision of 3 stops
  // each name before the next one.
  int n = std::snprintf(text, sizeof text, "%.*s %.*s %02d %04d", 3, short_name(weekday_of(d)), 3,
                        short_name(7 + month_of(d)), day_of(d), d->year);
  return formatted(text, n);
}

value_handle date_toISOString(date_cell* d, const value_handle*, int32_t) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d->year,
                        month_of(d) + 1, day_of(d), d->hour, d->minute, d->second,
                        milliseconds_of(d));
  return formatted(text, n);
}

value_handle date_toString(date_cell* d, const value_handle*, int32_t) {
  offset_parts o = offset_of(d);
  char text[96];
  // The offset is printed twice, without and with a colon: 540 minutes gives GMT+0900 (GMT+09:00).
  int n = std::snprintf(text, sizeof text,
                        "%.*s %.*s %02d %04d %02d:%02d:%02d GMT%c%02d%02d (GMT%c%02d:%02d)", 3,
                        short_name(weekday_of(d)), 3, short_name(7 + month_of(d)), day_of(d),
                        d->year, d->hour, d->minute, d->second, o.sign, o.hours, o.minutes,
                        o.sign, o.hours, o.minutes);
  return formatted(text, n);
}

value_handle date_toTimeString(date_cell* d, const value_handle*, int32_t) {
  offset_parts o = offset_of(d);
  char text[64];
  int n = std::snprintf(text, sizeof text, "%02d:%02d:%02d GMT%c%02d%02d", d->hour, d->minute,
                        d->second, o.sign, o.hours, o.minutes);
  return formatted(text, n);
}

value_handle date_toUTCString(date_cell* d, const value_handle*, int32_t) {
  std::tm f = utc_fields(d);
  char text[64];
  // tm_wday and tm_mon number from 0 as the cell's fields do, so the same name columns serve here.
  int n = std::snprintf(text, sizeof text, "%.*s, %02d %.*s %04d %02d:%02d:%02d GMT", 3,
                        short_name(f.tm_wday), f.tm_mday, 3, short_name(7 + f.tm_mon),
                        f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
  return formatted(text, n);
}

}  // namespace zolk

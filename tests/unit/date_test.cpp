// Date values and methods through scripts, in fixed and daylight-saving time
// zones, and the calendar conversions beneath them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "builtins/date_values.h"
#include "engine/errors.h"
#include "engine/journal.h"
#include "engine/scalars.h"
#include "platform/clock.h"
#include "tests/unit/script_harness.h"

namespace zolk {
namespace {

using testing_harness::run;

// POSIX zone texts: they need no zone files.
constexpr const char* tokyo = "JST-9";
// A positive POSIX offset lies west of Greenwich, so EST is UTC-5 and EDT UTC-4. The rules start
// summer time on the second Sunday of March and end it on the first Sunday of November, at 02:00
// local by default; in 2024 that is 10 March and 3 November.
constexpr const char* new_york = "EST5EDT,M3.2.0,M11.1.0";
// The sign is inverted here too: -5:30 means five and a half hours ahead of UTC. The half hour
// shows whether offsets keep their minutes.
constexpr const char* kolkata = "IST-5:30";

using testing_harness::script_case;

// The zone is process-wide state in the TZ variable, so the fixture sets it for the tests and
// changes it back in TearDown. Tests start in Tokyo, nine hours ahead with no summer time, so
// expected values do not depend on the machine.
class Dates : public testing_harness::ScriptTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    // The text is copied because the pointer from getenv may be invalid after the setenv in
    // use_zone.
    if (had_tz_) saved_tz_ = tz;
    // The zone is in place before the base class sets up the engine, so no script runs under the
    // machine's own zone.
    use_zone(tokyo);
    ScriptTest::SetUp();
  }
  void TearDown() override {
    // An absent TZ and an empty one mean different things to the C library, hence the separate
    // flag and the unsetenv branch.
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    // Changing the variable alone is not enough: localtime_r, unlike localtime, need not reread
    // TZ, so tzset makes the library take it up.
    tzset();
  }

  // Tests may also call this midway. The next script then sees the new zone without another SetUp.
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(Dates, NumericTextsAreLocalTimes) {
  // Digits after the seconds count milliseconds and are no decimal fraction: .5 gives .005, not
  // .500. A trailing Z is accepted but does not make the time UTC. A time without seconds needs a
  // character after it, so '10:30 ' passes and '10:30' at the end of the text gives 5515. Month 13
  // and day 32 carry into the next year or month, while month 0 and day 0 give 5505.
  const script_case cases[] = {
      {"Date('2024-01-15 10:30:00')", "2024-01-15 10:30:00"},
      {"Date('2024-01-15T10:30:00')", "2024-01-15 10:30:00"},
      {"Date(' \\t2024/1/5 9:05:07')", "2024-01-05 09:05:07"},
      {"Date('20240115 10:00:00')", "2024-01-15 10:00:00"},
      {"Date('2024-01-15 10:30 ')", "2024-01-15 10:30:00"},
      {"Date('2024-01-15 10Z')", "2024-01-15 10:00:00"},
      {"Date('2024-01-15T10:30:00.5Z')", "2024-01-15 10:30:00.005"},
      {"Date('2024-01-15 10:30:00 .500 anything')", "2024-01-15 10:30:00.500"},
      {"Date('2024-13-01 00:00:00')", "2025-01-01 00:00:00"},
      {"Date('2024-01-32 00:00:00')", "2024-02-01 00:00:00"},
      {"Date('2024/1/5T9:05:07')", "ERROR 5515"},
      {"Date('2024-01-15')", "ERROR 5515"},
      {"Date('2024-01-15 10:30')", "ERROR 5515"},
      {"Date('2024-01-15x10:00:00')", "ERROR 5515"},
      {"Date('2024-01/15 00:00:00')", "ERROR 5515"},
      {"Date('2024-01-15 10:30:00.5x')", "ERROR 5515"},
      {"Date('2024-01-15 10:30:00.')", "ERROR 5515"},
      {"Date('2x24-01-15 10:30:00')", "ERROR 5515"},
      {"Date('1969-12-31 23:59:59')", "ERROR 5505"},
      {"Date('2024-00-15 10:00:00')", "ERROR 5505"},
      {"Date('2024-01-00 10:00:00')", "ERROR 5505"},
      // Read back as the local time it was written from.
      {"Date(Date('2024-01-15 05:06:07.089').toISOString())", "2024-01-15 05:06:07.089"},
  };
  expect_all(cases);
}

TEST_F(Dates, NamedTexts) {
  // Month names are case-sensitive, and the weekday is not checked against the date: 15 January
  // 2024 is a Monday, yet 'Tue' is accepted. For GMT+0900, 10:30 is first taken as UTC, 1705314600
  // seconds, then 9 * 3600 = 32400 is subtracted, which gives 1705282200. For GMT-05:30, 19800 is
  // added to 1705312800 instead. Unknown words and missing times give 5510; years 20 and 24 are
  // not moved to this century and give 5505.
  const script_case cases[] = {
      {"Date('Jan 15 2024 10:30:00')", "2024-01-15 10:30:00"},
      {"Date('Mon 15 Jan 2024 10:00:00')", "2024-01-15 10:00:00"},
      {"Date('Mon, Jan 15, 2024, 10:00:00.25')", "2024-01-15 10:00:00.025"},
      {"Date('15 Jan 2024 10:00:00')", "2024-01-15 10:00:00"},
      {"Date('January 15, 2024 10:00:00')", "2024-01-15 10:00:00"},
      {"Date('Sept 1 2024 10:00:00')", "2024-09-01 10:00:00"},
      // A zone makes the fields UTC, then moves them by its offset.
      {"Date('Tue, 15 Jan 2024 10:30:00 GMT+0900').getTime()", "1705282200000.0"},
      {"Date('Jan 15 2024 10:30:00 UTC').getTime()", "1705314600000.0"},
      {"Date('Jan 15 2024 10:00:00 GMT-05:30').getTime()", "1705332600000.0"},
      {"Date('Jan 15 2024 10:30:00 GMT+0900')", "2024-01-15 10:30:00"},
      {"Date('Jan 15 2024')", "ERROR 5510"},
      {"Date('Jan 15 2024 10:00:00 Z')", "ERROR 5510"},
      {"Date('Jan 15 2024 10:00:00 gmt')", "ERROR 5510"},
      {"Date('Jan 15 2024 10:00:00 GMT+09')", "ERROR 5510"},
      {"Date('Foo 15 2024 10:00:00')", "ERROR 5510"},
      {"Date('jan 15 2024 10:00:00')", "ERROR 5510"},
      {"Date('Tuesday 15 Jan 2024 10:00:00')", "ERROR 5510"},
      {"Date('Mon Tue 15 2024 10:00:00')", "ERROR 5510"},
      {"Date('Jan 15 20 10:00:00')", "ERROR 5505"},
      {"Date('15 Jan 24 10:00:00')", "ERROR 5505"},
      {"Date('Jan 0 2024 10:00:00')", "ERROR 5505"},
      {"Date('5')", "ERROR 5510"},
      {"Date('')", "ERROR 5510"},
      {"Date('-')", "ERROR 5510"},
  };
  expect_all(cases);
}

TEST_F(Dates, NumbersAndComponents) {
  // A single number is milliseconds cut down to whole seconds, so 1500 becomes 1000 and
  // getMilliseconds gives 0. Only the component form keeps milliseconds, and there 1500 carries:
  // one second and .500. Months count from 0, and 99 stands for 1999. A boolean or an array gives
  // undefined without an error, whereas a component of the wrong type, even the float 1.0, raises
  // 5520. The last case shows that the caller's variable keeps 1500 while the Date holds 1000.
  const script_case cases[] = {
      {"Date(1500).getTime()", "1000.0"},
      {"Date(1500).getMilliseconds()", "0"},
      {"Date(1700000000123.0).getTime()", "1700000000000.0"},
      {"Date(0)", "1970-01-01 09:00:00"},
      {"Date(true)", "undefined"},
      {"Date([1])", "undefined"},
      {"Date(-1000)", "ERROR 5500"},
      {"Date(-1.0).getTime()", "0.0"},  // truncated toward zero: the epoch itself
      {"Date(1e300)", "ERROR 5500"},
      {"Date(8e12)", "ERROR 5500"},  // beyond what the epoch seconds hold
      {"Date(2024, 0)", "2024-01-01 00:00:00"},
      {"Date(99, 0)", "1999-01-01 00:00:00"},
      {"Date(2024, 11, 31, 23, 59, 60)", "2025-01-01 00:00:00"},
      {"Date(2024, 0, 31, 10, 0, 0, 250).getTime()", "1706662800250.0"},
      {"Date(2024, 0, 1, 0, 0, 0, 1500)", "2024-01-01 00:00:01.500"},
      {"Date(50, 0)", "ERROR 5505"},
      {"Date(2024, 0, 0)", "ERROR 5505"},
      {"Date(2024, -1)", "ERROR 5520"},
      {"Date(3001, 0)", "ERROR 5520"},
      {"Date(2024, '1')", "ERROR 5520"},
      {"Date(2024, 1.0)", "ERROR 5520"},
      // new Date runs the same constructor.
      {"new Date(2024, 0, 2, 3, 4, 5, 5)", "2024-01-02 03:04:05.005"},
      {"new Date('Jan 15 2024 10:30:00 UTC').getTime()", "1705314600000.0"},
      {"new Date(true)", "undefined"},
      {"new Date() instanceof Date", "true"},
      {"var t = 1500; var d = Date(t); [t, d.getTime()]", "[1500,1000.0]"},
  };
  expect_all(cases);
}

TEST_F(Dates, Statics) {
  // Date.UTC reads its fields without the zone, so month 1, day 29 of 2000 is the leap day.
  // Date.parse of a numeric text is local: midnight in Tokyo is 15:00 UTC on the 14th, hence
  // 1705244400 seconds plus 250 milliseconds.
  const script_case cases[] = {
      {"Date.UTC(2000)", "946684800000.0"},
      {"Date.UTC(2000, 1, 29, 12, 30, 15, 250)", "951827415250.0"},
      {"Date.UTC(50)", "ERROR 5505"},
      {"Date.UTC()", "ERROR 2090"},
      {"Date.parse('2024-01-15 00:00:00.250')", "1705244400250.0"},
      {"Date.parse('Jan 15 2024 10:30:00 UTC')", "1705314600000.0"},
      {"Date.parse(5)", "ERROR 5530"},
      {"Date.parse('x')", "ERROR 5510"},
  };
  expect_all(cases);
  value_handle now = testing_harness::run_value("Date.now()");
  // The kind is asserted first because float_value below reads the handle as a float.
  ASSERT_EQ(kind_of(now), value_kind::float_);
  // The current time is also in whole seconds, so its millisecond value divides by 1000 with
  // nothing left.
  EXPECT_EQ(std::fmod(float_value(now), 1000.0), 0.0);
  // The clock may tick between the script and this call, so a few seconds of difference are
  // allowed. The division brings milliseconds to the seconds of std::time.
  EXPECT_LE(std::fabs(float_value(now) / 1000.0 - static_cast<double>(std::time(nullptr))), 5.0);
  value_handle today = testing_harness::run_value("Date().getTime()");
  EXPECT_LE(std::fabs(float_value(today) - float_value(now)), 5000.0);
}

TEST_F(Dates, GettersAndFormatters) {
  // 05:00 in Tokyo is 20:00 UTC on the day before, so local and UTC getters must differ: the 15th,
  // a Monday, reads as the 14th, a Sunday, and 1 January 2024 as month 11 of 2023. toISOString and
  // toJSON write the local fields although they end in Z. getTimezoneOffset has the opposite sign
  // to the printed offset, -540 against +0900. An unknown method gives 5575, a wrong argument
  // count 5580, or 5585 for too many to setHours.
  const script_case cases[] = {
      {"Date('2024-01-15 05:00:00').getFullYear()", "2024"},
      {"Date('2024-01-15 05:00:00').getMonth()", "0"},
      {"Date('2024-01-15 05:00:00').getDate()", "15"},
      {"Date('2024-01-15 05:00:00').getDay()", "1"},
      {"Date('2024-01-15 05:06:07').getHours()", "5"},
      {"Date('2024-01-15 05:06:07').getMinutes()", "6"},
      {"Date('2024-01-15 05:06:07').getSeconds()", "7"},
      {"Date('2024-01-15 05:06:07').getUTCSeconds()", "7"},
      {"Date('2024-01-15 05:06:07.8').getUTCMilliseconds()", "8"},
      {"Date('2024-01-15 05:00:00').getTimezoneOffset()", "-540"},
      {"Date('2024-01-15 05:00:00').getUTCDate()", "14"},
      {"Date('2024-01-15 05:00:00').getUTCHours()", "20"},
      {"Date('2024-01-15 05:30:00').getUTCMinutes()", "30"},
      {"Date('2024-01-15 05:00:00').getUTCDay()", "0"},
      {"Date('2024-01-01 05:00:00').getUTCFullYear()", "2023"},
      {"Date('2024-01-01 05:00:00').getUTCMonth()", "11"},
      {"Date('2024-01-15 05:00:00').toUTCString()", "\"Sun, 14 Jan 2024 20:00:00 GMT\""},
      {"Date('2024-01-15 05:00:00').toISOString()", "\"2024-01-15T05:00:00.000Z\""},
      {"Date('2024-01-15 05:00:00.07').toJSON()", "\"2024-01-15T05:00:00.007Z\""},
      {"Date('2024-01-05 05:00:00').toDateString()", "\"Fri Jan 05 2024\""},
      {"Date('2024-12-15 10:30:00').toString()",
       "\"Sun Dec 15 2024 10:30:00 GMT+0900 (GMT+09:00)\""},
      {"Date('2024-01-15 10:30:00').toTimeString()", "\"10:30:00 GMT+0900\""},
      {"Date('2024-01-15 10:30:00').getFoo()", "ERROR 5575"},
      {"Date('2024-01-15 10:30:00').getDate(1)", "ERROR 5580"},
      {"Date('2024-01-15 10:30:00').setHours()", "ERROR 5580"},
      {"Date('2024-01-15 10:30:00').setHours(1, 2, 3, 4, 5)", "ERROR 5585"},
  };
  expect_all(cases);
}

TEST_F(Dates, SettersCarryAndRewriteTheReceiver) {
  // The 31st is chosen as the start because a change of month then has to carry.
  const char* base = "var d = Date(2024, 0, 31, 10, 0, 0); ";
  // Setters replace fields, normalise them and store the result in the receiver. Month 1 makes 31
  // February, and as February 2024 has 29 days that becomes 2 March. Hours may go below zero, -1
  // giving 23:00 the day before, but day 0 and month -1 raise 5505. Milliseconds must lie in 0 to
  // 999 and do not carry, unlike in the constructor. setTime clears them, while setDate keeps
  // them. The code for a wrong argument type differs by setter.
  const script_case cases[] = {
      {"d.setMonth(1); d", "2024-03-02 10:00:00"},
      {"d.setMonth(1)", "1709341200000.0"},
      {"d.setDate(32); d", "2024-02-01 10:00:00"},
      {"d.setHours(25); d", "2024-02-01 01:00:00"},
      {"d.setHours(-1); d", "2024-01-30 23:00:00"},
      {"d.setHours(1, 2, 3, 4); d", "2024-01-31 01:02:03.004"},
      {"d.setMinutes(90); d", "2024-01-31 11:30:00"},
      {"d.setSeconds(30, 999); d", "2024-01-31 10:00:30.999"},
      {"d.setFullYear(2025, 1, 3); d", "2025-02-03 10:00:00"},
      {"d.setFullYear(2023); d.getDay()", "2"},
      {"d.setMonth(13, 1); d", "2025-02-01 10:00:00"},
      {"d.setMilliseconds(5); d", "2024-01-31 10:00:00.005"},
      {"d.setMilliseconds(5); d.setDate(1); d", "2024-01-01 10:00:00.005"},
      {"d.setTime(1500)", "1000.0"},
      {"d.setMilliseconds(7); d.setTime(1700000000999.0); d.getMilliseconds()", "0"},
      {"d.setTime(1700000000999.0)", "1700000000000.0"},
      {"d.setDate(0)", "ERROR 5505"},
      {"d.setFullYear(1969)", "ERROR 5505"},
      {"d.setMonth(-1)", "ERROR 5505"},
      {"d.setTime(-1000)", "ERROR 5500"},
      {"d.setMilliseconds(1000)", "ERROR 5565"},
      {"d.setMilliseconds(-1)", "ERROR 5565"},
      {"d.setSeconds(0, -1)", "ERROR 5560"},
      {"d.setHours(10, 'a')", "ERROR 5550"},
      {"d.setFullYear(2024.0)", "ERROR 5535"},
      {"d.setMonth(null)", "ERROR 5540"},
      {"d.setDate('1')", "ERROR 5545"},
      {"d.setMinutes(1, 2, 1000)", "ERROR 5555"},
      {"d.setTime('1')", "ERROR 5570"},
      // A setter that fails leaves the Date as it was.
      {"try { d.setDate(0); } catch (e) {} d", "2024-01-31 10:00:00"},
      {"try { d.setSeconds(5, 1000); } catch (e) {} d", "2024-01-31 10:00:00"},
      {"try { d.setTime(-5000); } catch (e) {} d", "2024-01-31 10:00:00"},
  };
  for (const auto& c : cases) {
    // A fresh SetUp before each script lets every case declare its own d and start from the same
    // Date.
    SetUp();
    EXPECT_EQ(run(std::string(base) + c.script), c.expected) << c.script;
  }
  SetUp();
  EXPECT_EQ(run("Date(2024, 0, 31).setHours(10, 'a')"), "ERROR 5550");
  // The script sees only the code; the journal also records which method refused its arguments.
  EXPECT_NE(journal_text().find("Dateのメソッド setHours 引数不正"), std::string::npos);
}

TEST_F(Dates, OffsetsOfOtherZones) {
  // In Kolkata 10:30 local is 05:00 UTC, so the UTC minute is 0 and not 30.
  use_zone(kolkata);
  EXPECT_EQ(run("Date('2024-01-15 10:30:00').toTimeString()"), "\"10:30:00 GMT+0530\"");
  EXPECT_EQ(run("Date('2024-01-15 10:30:00').getTimezoneOffset()"), "-330");
  EXPECT_EQ(run("Date('2024-01-15 10:30:00').getUTCMinutes()"), "0");
  // A zone with no summer rule and a positive POSIX offset prints as GMT-0500. Adding five hours
  // to 22:30 on the 15th gives 03:30 on the 16th, so the UTC text also has to move its weekday.
  use_zone("EST5");
  EXPECT_EQ(run("Date('2024-01-15 10:30:00').toTimeString()"), "\"10:30:00 GMT-0500\"");
  EXPECT_EQ(run("Date('2024-01-15 10:30:00').toString()"),
            "\"Mon Jan 15 2024 10:30:00 GMT-0500 (GMT-05:00)\"");
  EXPECT_EQ(run("Date('2024-01-15 22:30:00').toUTCString()"), "\"Tue, 16 Jan 2024 03:30:00 GMT\"");
  // The same instant whatever the zone.
  EXPECT_EQ(run("Date('Tue, 15 Jan 2024 10:30:00 GMT+0900').getTime()"), "1705282200000.0");
  EXPECT_EQ(run("Date.UTC(2000)"), "946684800000.0");
}

// Local fields are the fields written, in summer too: daylight saving is
// decided by the zone, and offsets are those in force at each Date.
TEST_F(Dates, DaylightSavingTime) {
  use_zone(new_york);
  // Noon is 16:00 UTC in July and 17:00 in January. When a setter crosses the change, the local
  // hour stays and the offset is worked out again: setMonth(6) keeps 12:00. The missing 02:30 on
  // 10 March, taken at UTC-5, is 07:30 UTC, which reads as 03:30 at UTC-4. Local midnight on 1
  // July lies 4 * 3600 = 14400 seconds after Date.UTC of the same day, 1719806400 against
  // 1719792000.
  const script_case cases[] = {
      {"Date('2024-07-01 12:00:00')", "2024-07-01 12:00:00"},
      {"Date(2024, 6, 1, 12)", "2024-07-01 12:00:00"},
      {"Date('2024-07-01 12:00:00').getTimezoneOffset()", "240"},
      {"Date('2024-01-01 12:00:00').getTimezoneOffset()", "300"},
      {"Date('2024-07-01 12:00:00').getUTCHours()", "16"},
      {"Date('2024-01-01 12:00:00').getUTCHours()", "17"},
      {"Date('2024-07-01 12:00:00').toString()",
       "\"Mon Jul 01 2024 12:00:00 GMT-0400 (GMT-04:00)\""},
      {"Date('2024-07-01 12:00:00').toUTCString()", "\"Mon, 01 Jul 2024 16:00:00 GMT\""},
      {"var d = Date(2024, 0, 15, 12); d.setMonth(6); d", "2024-07-15 12:00:00"},
      {"var d = Date(2024, 6, 15, 12); d.setMonth(0); d.getUTCHours()", "17"},
      {"var d = Date(2024, 2, 9, 12); d.setDate(10); d", "2024-03-10 12:00:00"},
      // 02:30 does not exist on the spring-forward day.
      {"Date('2024-03-10 02:30:00')", "2024-03-10 03:30:00"},
      {"Date('Jul 1 2024 12:00:00 UTC').getHours()", "8"},
      {"Date.UTC(2024, 6, 1)", "1719792000000.0"},
      {"Date.parse('2024-07-01 00:00:00')", "1719806400000.0"},
  };
  expect_all(cases);
}

// Both weekdays here give 0, so that result says only that a weekday was read; months give 1 to 12
// and anything else -1. Full month names and 'Sept' are known, but not the full weekday 'Tuesday'.
TEST(DateNames, Lookup) {
  const struct {
    const char* word;
    int32_t expected;
    // Letters read, which counts even when the word is unknown: 'jan' moves the pointer by 3.
    // Reading stops at the first non-letter or after 18 letters, so the 21-letter word is left
    // with three.
    size_t consumed;
  } cases[] = {
      {"Sun", 0, 3},       {"Sat,", 0, 3},      {"Jan 15", 1, 3},      {"Dec", 12, 3},
      {"January", 1, 7},   {"Sept", 9, 4},      {"December", 12, 8},   {"jan", -1, 3},
      {"Ja", -1, 2},       {"Tuesday", -1, 7},  {"123", -1, 0},        {"", -1, 0},
      {"Abcdefghijklmnopqrstu", -1, 18},
  };
  for (const auto& c : cases) {
    const char* p = c.word;
    // The lookup moves p itself, so the next check can measure the distance from the start of the
    // word.
    EXPECT_EQ(date_name_lookup(&p), c.expected) << c.word;
    EXPECT_EQ(static_cast<size_t>(p - c.word), c.consumed) << c.word;
  }
}

// Seconds may end the text, but an hour or minute must be followed by something: '10:30' fails
// where '10:30 x' and '7Z' succeed with the missing fields at 0.
TEST(DateTimes, ParseTime) {
  const struct {
    const char* text;
    int result;
    int hour, minute, second;
    // The character at which parsing stopped. It is left unread, so that a caller can go on with a
    // '.' or a 'Z'.
    char rest;
  } cases[] = {
      {"9:05:07", 0, 9, 5, 7, '\0'},   {"10:30:00.5", 0, 10, 30, 0, '.'},
      {"10:30 x", 0, 10, 30, 0, ' '},  {"7Z", 0, 7, 0, 0, 'Z'},
      {"10:3:4z", 0, 10, 3, 4, 'z'},   {"10:30", -1, 0, 0, 0, 0},
      {"10", -1, 0, 0, 0, 0},          {"1x:00:00", -1, 0, 0, 0, 0},
      {"10:30:0x", -1, 0, 0, 0, 0},    {"", -1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    std::tm fields{};
    ASSERT_EQ(date_parse_time(&p, &fields), c.result) << c.text;
    // After a failure neither the fields nor the position are checked, so callers should not rely
    // on them.
    if (c.result != 0) continue;
    EXPECT_EQ(fields.tm_hour, c.hour) << c.text;
    EXPECT_EQ(fields.tm_min, c.minute) << c.text;
    EXPECT_EQ(fields.tm_sec, c.second) << c.text;
    EXPECT_EQ(*p, c.rest) << c.text;
  }
}

// The direct UTC conversion agrees with the C library's over the whole range
// a Date can hold, leap days and century years included.
TEST(Clock, UtcFieldsMatchTheLibrary) {
  // Edges of days and of the calendar: 951782399 and 951782400 lie on either side of the start of
  // 29 February 2000, a leap day because 2000 divides by 400. 4107456000 is 28 February 2100 and
  // 4107542400, one day later, is already 1 March. 4294967295 is the largest unsigned 32-bit
  // second.
  const int64_t seconds[] = {0,          59,         86399,      86400,      951782399,
                             951782400,  951868800,  1709164800, 4107542400, 4107456000,
                             4294967295, 1705282200, 68169600};
  for (int64_t s : seconds) {
    std::tm ours;
    clock_utc_fields(s, &ours);
    time_t t = static_cast<time_t>(s);
    std::tm library;
    gmtime_r(&t, &library);
    EXPECT_EQ(ours.tm_year, library.tm_year) << s;
    EXPECT_EQ(ours.tm_mon, library.tm_mon) << s;
    EXPECT_EQ(ours.tm_mday, library.tm_mday) << s;
    EXPECT_EQ(ours.tm_wday, library.tm_wday) << s;
    EXPECT_EQ(ours.tm_hour, library.tm_hour) << s;
    EXPECT_EQ(ours.tm_min, library.tm_min) << s;
    EXPECT_EQ(ours.tm_sec, library.tm_sec) << s;
  }
  // A step of 37 days and 3607 seconds shifts both the date and the time of day, so some 1340
  // samples fall on varied months, weekdays and hours.
  for (int64_t s = 0; s < 4294967295LL; s += 86400LL * 37 + 3607) {
    std::tm ours;
    clock_utc_fields(s, &ours);
    time_t t = static_cast<time_t>(s);
    std::tm library;
    gmtime_r(&t, &library);
    // The three fields are packed into one number to be compared at once. Month stays below 12 and
    // day below 32, so they cannot overlap: 29 February 2024 is 124, 1, 29 and gives 1240129. The
    // assertion ends the sweep at the first mismatch.
    ASSERT_EQ(ours.tm_year * 10000 + ours.tm_mon * 100 + ours.tm_mday,
              library.tm_year * 10000 + library.tm_mon * 100 + library.tm_mday)
        << s;
    ASSERT_EQ(ours.tm_wday, library.tm_wday) << s;
  }
}

}  // namespace
}  // namespace zolk

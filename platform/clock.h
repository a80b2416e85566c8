// The system clock and the conversions between epoch seconds and calendar
// fields, local and UTC.
#pragma once

#include <cstdint>
#include <ctime>

namespace zolk {

// Seconds since 1970-01-01 00:00 UTC.
int64_t clock_seconds();
// The same with the nanoseconds of the current second.
void clock_now(int64_t* seconds, int32_t* nanoseconds);
// Sleeps ms milliseconds (again after a signal).
void clock_pause_ms(uint32_t ms);

// Local calendar fields of the epoch seconds (tm_gmtoff is the offset in
// force then); false when the system cannot convert them.
bool clock_local_fields(int64_t seconds, std::tm* out);
// UTC calendar fields of the epoch seconds.
void clock_utc_fields(int64_t seconds, std::tm* out);

// Epoch seconds of local fields; the zone decides whether daylight saving
// is in force, and out-of-range fields carry over into the next unit.
// -1 when the system cannot convert them.
int64_t clock_local_seconds(std::tm fields);
// Epoch seconds of fields read as UTC, with the same carrying.
int64_t clock_utc_seconds(std::tm fields);

}  // namespace zolk

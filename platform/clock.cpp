// The system clock and calendar conversions through the C library; UTC
// fields are computed directly, since the UTC getters are hot.
#include "platform/clock.h"

#include <cerrno>

namespace zolk {

int64_t clock_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

void clock_now(int64_t* seconds, int32_t* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<int64_t>(now.tv_sec);
  *nanoseconds = static_cast<int32_t>(now.tv_nsec);
}

void clock_pause_ms(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool clock_local_fields(int64_t seconds, std::tm* out) {
  time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, out) != nullptr;
}

// Days since 1970-01-01 to the proleptic Gregorian calendar (eras of 400
// years, the year starting in March so that leap days come last).
void clock_utc_fields(int64_t seconds, std::tm* out) {
  *out = std::tm{};
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days--;
  }
  out->tm_hour = static_cast<int>(rest / 3600);
  out->tm_min = static_cast<int>(rest / 60 % 60);
  out->tm_sec = static_cast<int>(rest % 60);
  out->tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t shifted_month = (5 * day_of_year + 2) / 153;
  int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  out->tm_mday = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  out->tm_mon = static_cast<int>(month - 1);
  out->tm_year = static_cast<int>(year - 1900);
}

int64_t clock_local_seconds(std::tm fields) {
  fields.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&fields));
}

int64_t clock_utc_seconds(std::tm fields) { return static_cast<int64_t>(timegm(&fields)); }

}  // namespace zolk

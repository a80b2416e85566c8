// Date values: the date_cell made from epoch seconds, the local offset from
// UTC, the parsers of date texts, Date(...) and the Date statics.
//
// Every field of a date_cell is local time: the local-time conversion of its
// epoch seconds. Times before 1970-01-01 00:00 UTC, and times beyond what the
// u32 epoch seconds hold, cannot be Dates.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/value_cells.h"

namespace zolk {

// Month-byte flag of a Date made from a number or from a text with a zone.
constexpr uint8_t date_zone_flag = 16;
constexpr uint32_t date_millisecond_mask = 0x3FF;

// "SunMon...SatJanFeb...Dec": weekday w at column w, month m at column 7 + m.
extern const char date_short_names[];

// Local time minus UTC in minutes at the epoch seconds (the offset in force
// then, daylight saving included).
int32_t date_tz_offset(int64_t seconds);

// Writes the local-time conversion of the seconds into every field of the
// cell but the header and the milliseconds; month byte = month + flag bits.
// EVAL 5500 when the seconds cannot be converted (the cell is not touched).
void date_fill(date_cell* date, int64_t seconds, uint8_t flags);
// A new Date (count 0) of the seconds; milliseconds stored & 0x3FF.
value_handle date_from_time(int64_t seconds, uint8_t flags, int32_t milliseconds);
// The time value of a Date: a new Float of seconds x 1000 + milliseconds.
value_handle date_time_value(const date_cell* date);

// A word of ASCII letters at *text (advanced past it, at most 18 letters):
// 0 for a weekday, 1-12 for a month, -1 otherwise.
int32_t date_name_lookup(const char** text);
// A time h[h][:m[m][:s[s]]] into tm_hour, tm_min, tm_sec; 0, or -1 when
// malformed. *text is left on the character that ended the time.
int date_parse_time(const char** text, std::tm* fields);
// Epoch seconds of a date text: the numeric forms (EVAL 5515 when
// malformed), the named forms through date_parse_text.
int64_t date_parse_string(const char* text, int32_t* milliseconds, uint8_t* flags);
// The forms with month and weekday names, optionally with a GMT or UTC
// zone (EVAL 5510 when malformed).
int64_t date_parse_text(const char* text, int32_t* milliseconds, uint8_t* flags);
// Epoch seconds of the local time year, month, day, hours, minutes, seconds
// given as 1-7 Integers (the seventh the milliseconds).
int64_t date_from_components(const value_handle* values, int32_t count, int32_t* milliseconds);

// Date.now(), Date.parse(text), Date.UTC(year, ...).
value_handle date_now(const value_handle* args, int32_t count);
value_handle date_parse(const value_handle* args, int32_t count);
value_handle date_UTC(const value_handle* args, int32_t count);

namespace ops {
// 185 Date(...) with 0-7 argument operands, also for new Date(...).
value_handle date_new(op_node* node);
}  // namespace ops

}  // namespace zolk

// Values as text (stringify_append, stringify_value), the number and date texts, the
// Integer() and Float() conversions and the deep copy value_clone.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// Room for the "%.10f" text of any double, NUL included.
constexpr uint32_t float_text_size = 330;
// The "%.10f" text with trailing zeros cut while the character before the
// last zero is not the point ("2.0", "0.1", "-3.25"). Returns the length.
uint32_t float_text(double value, char* out /* float_text_size bytes */);
uint32_t integer_text(int32_t value, char* out /* 12 bytes */);
// A Date's text: "%04d-%02d-%02d %02d:%02d:%02d", with ".%03d" when the
// milliseconds are not 0. Returns the length (cut to size - 1).
constexpr int32_t date_text_size = 32;
uint32_t date_text(value_handle date, char* out, int32_t size);

// Appends the value's text at buffer + *length and advances *length; keeps
// the text NUL-terminated. When the room runs out the text moves to a larger
// heap buffer (capacity + 3096 + the piece): the old buffer is freed when
// *heap_flag was set, then *heap_flag is set and *capacity updated; the buffer
// to use from then on is returned. Quote mode 1 writes strings between double
// quotes. On a raised error the caller's buffer, capacity, flag and length
// are left as they were.
// Refused: functions and kinds 4, 15 (2520 "データの型不正").
char* stringify_append(value_handle value, uint32_t* length, char* buffer, uint32_t* capacity,
                       uint32_t* heap_flag, uint32_t quote);

// The value's text (never quoted itself; elements and members in quote mode
// 1, Hash keys bare), written at the start of the caller's buffer when it
// fits, else in a heap buffer that replaces it as for stringify_append. The
// caller frees the result (heap_free) when *heap_flag is set.
// Refused: functions and kinds 4, 15 (2522 "データの型不正").
char* stringify_value(value_handle value, uint32_t* out_length, char* buffer, uint32_t* capacity,
                      uint32_t* heap_flag);

// Integer(x) and Float(x): new temporaries.
value_handle builtin_Integer(value_handle value);
value_handle builtin_Float(value_handle value);

// A deep copy (a temporary). Error values and RegExps are shared, constants
// inside containers are kept as themselves; a top-level name or constant, a
// function, SQL_Object, Connection or operation raises 1420 "newの引数不正".
value_handle value_clone(value_handle value);

}  // namespace zolk

// The methods of Date values: local and UTC getters, setters that change the
// Date in place, getTime, getTimezoneOffset and the text formatters.
//
// Every handler takes the receiver's cell, the evaluated arguments and their
// count (already checked by the method table) and returns a new value. A
// time value is a new Float of epoch seconds x 1000 + milliseconds. A setter
// that fails leaves its receiver unchanged.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

value_handle date_getFullYear(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getMonth(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getDate(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getDay(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getHours(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getMinutes(date_cell* date, const value_handle* args, int32_t count);
// Also getUTCSeconds and getUTCMilliseconds: zones differ by whole minutes.
value_handle date_getSeconds(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getMilliseconds(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getTime(date_cell* date, const value_handle* args, int32_t count);
// UTC minus local time in minutes.
value_handle date_getTimezoneOffset(date_cell* date, const value_handle* args, int32_t count);

value_handle date_getUTCFullYear(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getUTCMonth(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getUTCDate(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getUTCDay(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getUTCHours(date_cell* date, const value_handle* args, int32_t count);
value_handle date_getUTCMinutes(date_cell* date, const value_handle* args, int32_t count);

// Setters: Integer arguments (else the setter's own code, "Dateのメソッド %s
// 引数不正"); the result is the new time value.
value_handle date_setFullYear(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setMonth(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setDate(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setHours(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setMinutes(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setSeconds(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setMilliseconds(date_cell* date, const value_handle* args, int32_t count);
value_handle date_setTime(date_cell* date, const value_handle* args, int32_t count);

// Formatters: new Strings.
value_handle date_toDateString(date_cell* date, const value_handle* args, int32_t count);
// Also toJSON: the local fields with a literal Z.
value_handle date_toISOString(date_cell* date, const value_handle* args, int32_t count);
value_handle date_toString(date_cell* date, const value_handle* args, int32_t count);
value_handle date_toTimeString(date_cell* date, const value_handle* args, int32_t count);
value_handle date_toUTCString(date_cell* date, const value_handle* args, int32_t count);

}  // namespace zolk

// The methods of the built-in objects Math, Number, String and Object, which
// have no receiver value.
#pragma once

#include <cstdint>

#include "engine/api.h"
#include "engine/value_cells.h"

namespace zolk {

value_handle math_abs(const value_handle* args, int32_t count);
value_handle math_ceil(const value_handle* args, int32_t count);
value_handle math_floor(const value_handle* args, int32_t count);
value_handle math_trunc(const value_handle* args, int32_t count);
value_handle math_round(const value_handle* args, int32_t count);
value_handle math_random(const value_handle* args, int32_t count);
value_handle math_pow(const value_handle* args, int32_t count);
// The winning argument itself; `NaN` when an argument is not a number.
value_handle math_minmax(const value_handle* args, int32_t count, num_comparator replaces);
value_handle math_min(const value_handle* args, int32_t count);
value_handle math_max(const value_handle* args, int32_t count);

// Also the global functions parseInt and parseFloat.
value_handle number_parseInt(value_handle value, value_kind kind, const value_handle* args,
                             int32_t count);
value_handle number_parseFloat(value_handle value, value_kind kind, const value_handle* args,
                               int32_t count);
value_handle number_isInteger(value_handle value, value_kind kind, const value_handle* args,
                              int32_t count);

value_handle string_fromCharCode(const value_handle* args, int32_t count);
value_handle string_fromCodePoint(const value_handle* args, int32_t count);

value_handle object_keys(const value_handle* args, int32_t count);

}  // namespace zolk

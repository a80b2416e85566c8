// The column arguments of the Redis statements (redis_get's columns,
// record_hash's key columns, redis_aggregate's columns Hash) name the key's value
// with the bare word `value`, a name that is never looked up as a variable.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

// Evaluates an un-evaluated argument as usual, except that the name
// `value`, alone or standing as an element or pair value of the argument's
// literals (nested too), stays that name. A temporary.
value_handle redis_columns_operand(value_handle operand);

// Whether the handle is the name `value`.
bool redis_is_value_name(value_handle h);

}  // namespace zolk

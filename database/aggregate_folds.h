// The typed slots of the aggregate engine and what its functions fold into
// them: sum, max and min, and the values of the results.
#pragma once

#include <cstdint>

#include "engine/names.h"
#include "engine/value_cells.h"

namespace zolk {

constexpr uint16_t slot_empty = 0;
constexpr uint16_t slot_integer = 1;
constexpr uint16_t slot_float = 2;
constexpr uint16_t slot_text = 3;
constexpr uint16_t slot_null = 9;

// A row's column value or an accumulator.
struct aggregate_slot {
  union {
    int32_t integer;
    double number;
    const char* text;
  } value;
  uint32_t count;  // a text's length; the rows a count or average counted
  uint16_t type;
};

// Start values of max and min (not INT_MIN and INT_MAX).
constexpr int32_t aggregate_max_start = -2147483632;
constexpr int32_t aggregate_min_start = 2147483632;

// The number of a slot: 1 Integer, 2 Float, 3 text that is not wholly a
// number, 9 NULL. A text is read (its first 255 bytes) with strtod: 0.0 and
// the empty text give Integer 0, a value less than 1e-6 above a whole
// number within 32 bits that whole number, else a Float. An empty slot:
// 6350 "aggregate集合関数のデータタイプ不正".
int aggregate_cell_number(const aggregate_slot& slot, int32_t* integer, double* number);

// NULL cells change nothing. sum (also of average and total): an Integer
// accumulator adds Integers wrapping in 32 bits and becomes a Float at the
// first Float; a text that is no number raises 6355. max / min: a larger /
// smaller value replaces the accumulator with its type (equal ones never);
// a text that is no number raises 6360 / 6365.
void aggregate_sum(aggregate_slot* accumulator, const aggregate_slot& cell);
void aggregate_max(aggregate_slot* accumulator, const aggregate_slot& cell);
void aggregate_min(aggregate_slot* accumulator, const aggregate_slot& cell);

// A new Integer, Float or String of the slot; `undefined` for NULL.
value_handle aggregate_number_value(const aggregate_slot& slot);
// The result of one aggregate column: count the rows counted, average the
// sum over the count (an Integer sum's quotient truncated, as a Float).
value_handle aggregate_result_value(name_atom function, const aggregate_slot& slot);

}  // namespace zolk

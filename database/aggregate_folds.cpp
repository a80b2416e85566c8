// Numbers of slots and the sum, max and min folds.
#include "database/aggregate_folds.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/errors.h"
#include "engine/scalars.h"

namespace zolk {

namespace {

constexpr uint32_t number_text_limit = 255;
constexpr double whole_tolerance = 1e-6;

// The result is one of the slot type codes. "12.0000005" gives Integer 12, but "2.9999999" stays a
// Float, because only the part above the whole number is compared. "3000000000" is a Float for
// being out of range.
int text_number(const aggregate_slot& slot, int32_t* integer, double* number) {
  char copy[number_text_limit + 1];
  uint32_t length = slot.count < number_text_limit ? slot.count : number_text_limit;
  std::memcpy(copy, slot.value.text, length);
  copy[length] = '\0';
  char* end;
  double v = std::strtod(copy, &end);
  // Bytes left after the number, even one trailing space, make the whole slot a text.
  if (end != copy + length) return slot_text;
  double magnitude = std::fabs(v);
  if (magnitude - std::floor(magnitude) < whole_tolerance && std::trunc(v) >= INT32_MIN &&
      std::trunc(v) <= INT32_MAX) {
    *integer = static_cast<int32_t>(std::trunc(v));
    return slot_integer;
  }
  *number = v;
  return slot_float;
}

void set_integer(aggregate_slot* slot, int32_t v) {
  slot->value.integer = v;
  slot->type = slot_integer;
}

void set_float(aggregate_slot* slot, double v) {
  slot->value.number = v;
  slot->type = slot_float;
}

double as_double(const aggregate_slot& slot) {
  // Serves max and min accumulators, which start as Integers and are replaced by numbers only.
  return slot.type == slot_integer ? slot.value.integer : slot.value.number;
}

// max (sign 1) and min (sign -1).
void fold_extreme(aggregate_slot* accumulator, const aggregate_slot& cell, int sign, uint32_t code) {
  int32_t i;
  double d;
  int kind = aggregate_cell_number(cell, &i, &d);
  if (kind == slot_null) return;
  if (kind == slot_text) raise_eval_error(code, "aggregate関数のデータタイプ不正");
  // Every 32-bit Integer is exact as a double.
  double candidate = kind == slot_integer ? i : d;
  double current = as_double(*accumulator);
  // An equal value leaves the accumulator's type alone: Integer 3 stays when 3.0 comes.
  // Comparisons with a NaN are false, so a NaN cell is passed over.
  if (!(sign > 0 ? candidate > current : candidate < current)) return;
  if (kind == slot_integer)
    set_integer(accumulator, i);
  else
    set_float(accumulator, d);
}

}  // namespace

// Writes *integer only for an Integer and *number only for a Float. For NULL and text both stay
// unset, so a caller has to look at the result first.
int aggregate_cell_number(const aggregate_slot& slot, int32_t* integer, double* number) {
  switch (slot.type) {
    case slot_integer:
      *integer = slot.value.integer;
      return slot_integer;
    case slot_float:
      *number = slot.value.number;
      return slot_float;
    case slot_null:
      return slot_null;
    case slot_text:
      return text_number(slot, integer, number);
    default:
      raise_eval_error(6350, "aggregate集合関数のデータタイプ不正");
  }
}

void aggregate_sum(aggregate_slot* accumulator, const aggregate_slot& cell) {
  int32_t i;
  double d;
  int kind = aggregate_cell_number(cell, &i, &d);
  if (kind == slot_null) return;
  if (kind == slot_text || (accumulator->type != slot_integer && accumulator->type != slot_float))
    raise_eval_error(6355, "aggregate関数のデータタイプ不正");
  // Once the sum is a Float it stays one, and later Integers are added as doubles.
  if (accumulator->type == slot_float) {
    accumulator->value.number += kind == slot_integer ? i : d;
  } else if (kind == slot_integer) {
    // Adding as unsigned gives the wrap without signed overflow, which is undefined: 2147483647 +
    // 1 becomes -2147483648.
    accumulator->value.integer =
        static_cast<int32_t>(static_cast<uint32_t>(accumulator->value.integer) + static_cast<uint32_t>(i));
  } else {
    // The Integer sum so far is carried over: 3 and a cell of 0.5 give the Float 3.5.
    set_float(accumulator, accumulator->value.integer + d);
  }
}

void aggregate_max(aggregate_slot* accumulator, const aggregate_slot& cell) {
  fold_extreme(accumulator, cell, 1, 6360);
}

void aggregate_min(aggregate_slot* accumulator, const aggregate_slot& cell) {
  fold_extreme(accumulator, cell, -1, 6365);
}

value_handle aggregate_number_value(const aggregate_slot& slot) {
  switch (slot.type) {
    case slot_integer:
      return integer_create(slot.value.integer);
    case slot_float:
      return float_create(slot.value.number);
    case slot_text:
      return string_create(slot.value.text, slot.count);
    default:
      // Reached by a `value` accumulator whose last cell was NULL.
      return h_undefined;
  }
}

value_handle aggregate_result_value(name_atom function, const aggregate_slot& slot) {
  switch (function) {
    case atom_value:
    case atom_sum:
    case atom_max:
    case atom_min:
      return aggregate_number_value(slot);
    case atom_count:
      return integer_create(static_cast<int32_t>(slot.count));
    case atom_average: {
      // With no rows counted the divisor is 1, which avoids a division by zero and gives 0.0.
      int64_t c = slot.count == 0 ? 1 : slot.count;
      // The division is done in integers before the conversion: a sum of 7 over 2 rows gives 3.0,
      // and -7 over 2 gives -3.0.
      if (slot.type == slot_integer) return float_create(static_cast<double>(slot.value.integer / c));
      return float_create(slot.value.number / static_cast<double>(c));
    }
    default:
      return h_undefined;
  }
}

}  // namespace zolk

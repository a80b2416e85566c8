// Array sort: by the elements' text forms, or by a script compare function.
#pragma once

#include <cstdint>

#include "engine/api.h"
#include "engine/value_cells.h"

namespace zolk {

// sort([compareFn]): sorts the receiver in place (stable) and returns it.
value_handle array_sort(array_cell* receiver, const value_handle* args, int32_t n);

// The order of two texts: bytes compared as unsigned characters, a text
// that is a prefix of the other first. Negative, 0 or positive.
int array_compare_text_forms(const char* a, uint32_t a_length, const char* b, uint32_t b_length);

// One call of a script compare function with two elements: its Integer
// result, the sign of a Float (-1 for NaN), 0 for any other value; 2540
// when it returns no value.
int32_t array_call_comparator(repeated_call& comparator, value_handle a, value_handle b);

}  // namespace zolk

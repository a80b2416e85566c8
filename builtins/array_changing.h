// The Array and associative-array methods that change the receiver in
// place (reverse, shift, unshift, push, pop, splice, fill, copyWithin; sort
// is in builtins/array_sort.h) and slice, which copies a range.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

value_handle array_reverse(array_cell* receiver, const value_handle* args, int32_t n);
value_handle array_shift(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_shift(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_unshift(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_unshift(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_push(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_push(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_pop(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_pop(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_slice(array_cell* receiver, const value_handle* args, int32_t n);
value_handle array_splice(array_cell* receiver, const value_handle* args, int32_t n);
value_handle array_fill(array_cell* receiver, const value_handle* args, int32_t n);
value_handle array_copyWithin(array_cell* receiver, const value_handle* args, int32_t n);

}  // namespace zolk

// The Array and associative-array methods that read the receiver and build
// a new value: keys, concat, indexOf, lastIndexOf, includes, join, toString.
// None of them changes the receiver or its elements.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

value_handle array_keys(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_keys(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_concat(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_concat(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_indexOf(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_indexOf(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_lastIndexOf(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_lastIndexOf(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_includes(array_cell* receiver, const value_handle* args, int32_t n);
value_handle array_join(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_join(assoc_cell* receiver, const value_handle* args, int32_t n);
value_handle array_toString(array_cell* receiver, const value_handle* args, int32_t n);
value_handle assoc_toString(assoc_cell* receiver, const value_handle* args, int32_t n);

}  // namespace zolk

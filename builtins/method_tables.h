// The registry of built-in methods: for each receiver family a row of
// fixed-width method names, its argument-count table and its handlers, with
// the substring lookup and the count checks that raise the family's errors.
//
// Lookup: the called name is searched as a substring of the family's row
// (`method_table`, columns of `width` characters, names padded with blanks);
// the column is the offset of the first occurrence divided by the width, so
// any part of a name selects the first column in which it occurs, and a name
// may run on from a column it fills into the next one.
//
// Counts (`arity_table`, one {minimum, maximum} entry per column):
//   minimum 0-9      exactly that many arguments (any other count raises the
//                    family's "too few" code)
//   minimum '0'-'9'  at least the digit's value
//   maximum '0'-'9'  at most the digit's value
//   anything else    no limit on that side
//
// Handlers get the arguments already evaluated (an array and its count, at
// most 255) and return a new value (count 0), a value held elsewhere, or a
// constant handle 0-4. They retain what they keep and never free their
// arguments; the call operator discards the arguments afterwards, except one
// returned as the result.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

struct date_cell;
struct regexp_block;

struct arity {
  uint8_t minimum;
  uint8_t maximum;
};
constexpr uint8_t no_limit = 'N';
constexpr arity exactly(uint8_t n) { return {n, no_limit}; }
constexpr arity at_least(uint8_t n) { return {static_cast<uint8_t>('0' + n), no_limit}; }
constexpr arity between(uint8_t low, uint8_t high) {
  return {static_cast<uint8_t>('0' + low), static_cast<uint8_t>('0' + high)};
}

// No atom for the called name: the lookup searches the row.
constexpr name_atom no_method_atom = 0xFFFFFFFF;

// One receiver family's tables and dispatch errors.
struct method_family {
  const char* method_table;  // NUL-terminated row of `columns` x `width` characters
  uint8_t width;
  uint8_t columns;
  const arity* arity_table;  // one entry per column
  uint16_t not_found_code;
  const char* not_found_message;
  uint16_t too_few_code;  // also a count that differs from an exact entry
  uint16_t too_many_code;
  const char* count_message;
};

extern const method_family array_family;  // also the associative array's row
extern const method_family assoc_family;
extern const method_family string_family;
extern const method_family regexp_family;
extern const method_family date_family;
extern const method_family hash_family;
extern const method_family math_family;
extern const method_family number_static_family;
extern const method_family string_static_family;
extern const method_family object_static_family;
extern const method_family date_static_family;
extern const method_family regexp_property_family;

// The column of the name in the family's row; raises the not-found error.
uint32_t method_column(const method_family& family, const char* name);
// The same for the name of an atom, remembered per atom and row so that a
// repeated call does not search the row again.
uint32_t method_column_of_atom(const method_family& family, name_atom atom, const char* name);
// Raises the family's count error when count breaks the column's entry.
void method_check_count(const method_family& family, uint32_t column, int32_t count);
// Both, in that order (the column remembered per atom when one is given).
uint32_t method_lookup(const method_family& family, const char* name, int32_t count,
                       name_atom atom = no_method_atom);

// Handler signatures by family.
using array_method = value_handle (*)(array_cell* receiver, const value_handle* args,
                                      int32_t count);
using assoc_method = value_handle (*)(assoc_cell* receiver, const value_handle* args,
                                      int32_t count);
using string_method = value_handle (*)(string_cell* receiver, const value_handle* args,
                                       int32_t count);
using regexp_method = value_handle (*)(regexp_block* receiver, const value_handle* args,
                                       int32_t count);
using date_method = value_handle (*)(date_cell* receiver, const value_handle* args, int32_t count);
using hash_method = value_handle (*)(hash_cell* receiver, const value_handle* args, int32_t count,
                                     value_handle self);
// Math, String, Object and Date statics.
using static_method = value_handle (*)(const value_handle* args, int32_t count);
// Number statics also get the first argument and its kind.
using number_method = value_handle (*)(value_handle first, value_kind first_kind,
                                       const value_handle* args, int32_t count);
using regexp_getter = value_handle (*)(regexp_block* receiver);

// The handler of the called name after the lookup and count checks.
array_method array_method_find(const char* name, int32_t count, name_atom atom = no_method_atom);
// Raises 2565 for the methods only Arrays have (after the count check).
assoc_method assoc_method_find(const char* name, int32_t count, name_atom atom = no_method_atom);
string_method string_method_find(const char* name, int32_t count, name_atom atom = no_method_atom);
regexp_method regexp_method_find(const char* name, int32_t count, name_atom atom = no_method_atom);
date_method date_method_find(const char* name, int32_t count, name_atom atom = no_method_atom);
hash_method hash_method_find(const char* name, int32_t count, name_atom atom = no_method_atom);
static_method math_method_find(const char* name, int32_t count);
number_method number_static_find(const char* name, int32_t count);
static_method string_static_find(const char* name, int32_t count);
static_method object_static_find(const char* name, int32_t count);
static_method date_static_find(const char* name, int32_t count);
// Properties take no arguments: no count check.
regexp_getter regexp_property_find(const char* name);

}  // namespace zolk

// The engine's narrow face for the built-ins and the database drivers: the one
// engine header they include besides the value-layout headers
// (value_cells.h, regexp_layout.h) and the hook table they fill
// (builtin_hooks.h). What they may use of the engine:
//
//   values     the layouts and handles (value_cells.h): kind_of, cell_as,
//              block_as, the constants h_undefined .. h_nan
//   make       string_create, integer_create, float_create (scalars.h),
//              hash_create (value_store.h)
//   read       string_text, integer_value, float_value, the number kinds
//              (scalars.h); double_to_int32 (arithmetic.h); a value's text:
//              stringify_value, date_text, float_text, integer_text
//              (stringify.h); a number text: parse_number_literal
//              (number_text.h); name texts: atom_text and atom_intern
//              (names.h)
//   texts      UTF-8 and UTF-16 conversions, text_snippet for messages,
//              the growable text_buffer (text.h)
//   hold       value_retain, value_release, value_discard (value_store.h)
//   raise      raise_eval_error with the system's code and message, the
//              script_jump that carries it (errors.h)
//   call       call_script_function with call_arguments, repeated_call for
//              one function called many times (calls.h)
//   compare    the number comparators of the comparison operators
//              (comparison.h)
//   pairs      the pairs of a Hash or associative array: block_as<value_pair>
//              of its pairs block, count entries (value_cells.h); finding a
//              key and the largest integer key (pair_index.h)
//   operands   handlers of a layer above (built-in statements, database
//              statements) evaluate their operands with eval_value and read
//              them with node_operand (evaluator.h)
//   texts run  eval texts parsed into a statement_list with
//              parse_run_time_text (parser.h)
//   places     the two stores a method makes through the place an
//              assignment would use (below); place_clear after a method
//              that ran script code (places.h)
#pragma once

#include "engine/arithmetic.h"
#include "engine/calls.h"
#include "engine/comparison.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/number_text.h"
#include "engine/pair_index.h"
#include "engine/parser.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_cells.h"
#include "engine/value_store.h"

namespace zolk {

// regexp.lastIndex as read: an assignment to it stores into the RegExp's
// block (regexp) through the place this records.
inline void place_last_index(void* regexp) {
  value_ptr.type = place_type::regexp_last_index;
  value_ptr.address = regexp;
}

// hash[key] = value as an assignment makes it: the member is found or
// appended (member access refuses more than hash_member_limit members), then
// the value is stored through its place.
inline void hash_member_store(value_handle hash, value_handle key, value_handle value) {
  {
    creating_scope creating;
    hash_member(hash, key);
  }
  place_store(value_ptr, value);
  place_clear();
}

}  // namespace zolk

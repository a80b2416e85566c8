// The engine's narrow face for the built-ins and the database drivers: what
// they may use of the engine without reaching into the evaluator, the parser
// or the variable store.
//
//   values     the layouts and handles (value_cells.h): kind_of, cell_as,
//              block_as, the constants h_undefined .. h_nan
//   make       string_create, integer_create, float_create (scalars.h),
//              hash_create (value_store.h)
//   read       string_text, integer_value, float_value, the number kinds
//              (scalars.h); a value's text: stringify_value, date_text,
//              float_text, integer_text (stringify.h); name texts: atom_text
//              and atom_intern (names.h)
//   hold       value_retain, value_release, value_discard (value_store.h)
//   text       text_buffer (text.h)
//   raise      raise_eval_error with the system's code and message, the
//              script_jump that carries it (errors.h)
//   call       call_script_function with call_arguments, repeated_call for
//              one function called many times (calls.h)
//   pairs      the pairs of a Hash or associative array: block_as<value_pair>
//              of its pairs block, count entries (value_cells.h)
//
// Statement handlers of a layer above (database statements) evaluate their
// operands with eval_value and read them with node_operand (evaluator.h).
#pragma once

#include "engine/calls.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_cells.h"
#include "engine/value_store.h"

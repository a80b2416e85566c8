// The shapes of the statement nodes: the contract between the statement
// parser, which builds them, and the evaluator, which reads them. Operands
// in order; "raw" operands are plain numbers or block handles, not values.
//   var, let, const: one item each, a name atom or (= name value)
//   if [cond, then] or [cond, then, else]; while [cond, body];
//   do [body, cond]
//   for [raw item block, raw counts, body]: the item block holds the
//       initialisation items, the condition, then the step items (held);
//       counts = init count << 16 | step count
//   for-of, for-in [name atom, iterable, body, raw kind]: kind 0 none or
//       let, 1 const, 2 var
//   try [block, raw catch record] or [block, raw catch record or 0, finally
//       block]; the catch record is a catch_record block (below)
//   throw [value]; break, continue: none; return: none or [value]
//   block: the statements (no source position)
//   switch [expr, raw case_table, raw statement block, raw default flag]
//   a named function: (= name function_cell)
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// case_table entries: entry 0 {entry count, statement count}, entry 1 {0,
// first statement after default:}, then {case expression, first statement}.
struct case_entry {
  uint32_t value;
  uint32_t index;
};
constexpr uint32_t case_entry_limit = 1024;

// The catch record of a try node: the catch name atom, the catch block
// (held), 0.
struct catch_record {
  name_atom name;
  value_handle block;
  uint32_t spare;
};
static_assert(sizeof(case_entry) == 8 && sizeof(catch_record) == 12);

}  // namespace zolk

// Operator-precedence reduction: folds the operator tokens of an expression
// into op_nodes in place, one precedence level after another, and the
// expression-list reader built on it.
#pragma once

#include <cstdint>

#include "engine/tokenizer.h"
#include "engine/value_cells.h"

namespace zolk {

// A reducer folds the operators of one level: 0 for success, 1 for failure
// (a missing operand, two operators or two operands in a row, ...).
using reducer = int (*)(token_arrays* t);

// Indexed by precedence level; levels 1 and 15 have no reducer.
extern const reducer reducer_table[level_count];

// Chains of one operator (a + b + c) become one node of at most this many
// operands; a longer chain continues in an enclosing node.
constexpr uint32_t chain_operand_limit = 254;

// Writes the end marker after the last token and runs the reducer of every
// level whose flag is '1', in ascending order: 0 for success, 1 when a level
// has no reducer or its reducer fails.
int reduce_marked_levels(token_arrays* t);

// Reads, reduces and returns the expressions of a comma-separated list, in
// order, at most max - 1 of them (PARSE 1123 otherwise); with retain 1 each
// is held once more. Stops at the end of the text, at a ';' (returning the
// text past it) or after a token in which a function literal ended the
// statement. PARSE 1120 at 1024 tokens, 1125 for a malformed expression.
char* parse_expression_list(char* text, value_handle* out, uint32_t max, uint32_t* count,
                            int retain);

}  // namespace zolk

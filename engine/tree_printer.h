// Writes a parsed tree as one line of text, for tests and diagnostics.
//
// Forms: names and constants as written; integers as digits; floats with a
// point (1000.0, 0.5); strings in double quotes, templates in backticks;
// [a b] for arrays, {k:v} for hashes; (op operand ...) for nodes, with the
// raw operands of calls, new, for, for-of/in, try and switch spelled out:
//   (call f a b)  (new X a)  (for (init..) cond (step..) body)
//   (for-of let x list body)  (try (block..) (catch e (block..)) (finally ..))
//   (switch x (case 1 @0) (default @1) (stmts ..))
//   (function (params..) (locals..) (block..))
#pragma once

#include <string>

#include "engine/value_cells.h"

namespace zolk {

std::string tree_text(value_handle h);

}  // namespace zolk

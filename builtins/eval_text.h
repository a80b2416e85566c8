// eval(text): a run-time text parsed and evaluated in the caller's scope.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

// Longest eval text in bytes; longer raises EVAL 2357.
constexpr uint32_t eval_text_limit = 255;

namespace ops {
// 179: the value of the text's last statement, or the text itself when it
// holds none. EVAL 2350 for an operand that is no String. The text is parsed
// with the eval-text flag; a PARSE error in it ends at frame 0. Nested evals
// count as calls (the script call depth limit applies).
value_handle op_eval(op_node* node);
}  // namespace ops

}  // namespace zolk

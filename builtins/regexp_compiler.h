// The RegExp compiler's entry points used outside the RegExp library.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

// Compiles a /pattern/flags literal. text is the source just after the
// opening '/'; the compiled pattern (value kind 7) goes to *out and the text
// after the last flag letter is returned. Pattern errors raise PARSE errors.
char* regexp_literal(char* text, value_handle* out);

}  // namespace zolk

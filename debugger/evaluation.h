// Expressions of the client run at a stop or as a condition: the 'E'
// command in a chosen call's variable window, the conditional breakpoints,
// and the '=' / '#' replies.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// The longest '=' text, and the longest text of a '#' reply.
constexpr uint32_t dbg_result_limit = 16364;
constexpr uint32_t dbg_reply_text_limit = 4075;

// 1 when the first condition of the module for the position's line holds.
// A condition that raises counts as false; its error is answered as '#'.
int dbg_check_condition(uint32_t module_index, uint32_t position);

// '=' with the value's text, or '#' with what ("EVAL", "PARSE") and the
// error or thrown value.
void dbg_send_result(char status, const char* what, value_handle value);

// The 'E' command: its text (writable, NUL-terminated) of length bytes.
void dbg_eval_command(char* text, uint32_t length);

}  // namespace zolk

// Running the TOP statement: the TOP-statement check, the global bindings,
// module initialisation, catch frame 0's handlers and the exit sequence.
#pragma once

#include <cstdint>

#include "engine/parser.h"
#include "engine/value_cells.h"
#include "host/token.h"

namespace zolk {

// More tokens than this in the TOP statement raise PARSE 1720.
constexpr uint32_t top_token_limit = 32;

// Parses the TOP text (writable) into one call node, held; *out is
// `undefined` when the text holds no token. PARSE 1720 or 1730 for a
// malformed text, EVAL 1725 when it is not exactly one call.
void top_parse(char* text, value_handle* out);

// Evaluates a statement at the top level and discards its value; a break,
// continue or return that reaches the top level is delivered to frame 0.
void eval_at_top(value_handle statement);

// Binds the VAR items, then client_ip (after every other global, so that
// neither a request nor a VAR line sets it), then undefined, true, false and
// null as globals (run phase).
void bind_startup_globals();
// Module initialisation: every statement of the list, in load order.
void init_modules(const statement_list* list);
// Lists "MainScript", strips and parses the TOP text as its statement; a
// text that holds no statement (blanks, a comment) raises EVAL 1725.
value_handle prepare_top_statement(const char* top_text);
// The frame stack back to frame 0 alone.
void frame0_rearm();

// Frame 0's handlers: the error_record of the value thrown to frame 0 and its
// journal text (before or while the TOP call runs, by the TOP-running flag).
void frame0_report(value_handle thrown);

// The summary_record: 'C' and the counted numbers of the array, hash,
// variable and rows records printed.
void print_summary_record();

// The end of a run: the token_record (under the given settings), standard
// output closed, the journal written, the databases rolled back; status 0.
[[noreturn]] void exit_sequence(const token_settings& token);

}  // namespace zolk

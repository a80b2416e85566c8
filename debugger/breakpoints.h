// The debugger's per-module records, set by the module fetch and by the
// client's commands: line breakpoints, trace points and conditional
// breakpoints, with the parsers of their texts. Texts come from the client
// and are read within their received length.
#pragma once

#include <cstdint>

#include "engine/parser.h"
#include "engine/value_cells.h"

namespace zolk {

constexpr uint32_t dbg_module_count = 256;

struct dbg_break_lines {
  uint32_t count;
  uint16_t* lines;
};

struct dbg_trace_points {
  uint32_t count;
  uint16_t* lines;
  uint16_t* offsets;  // of each trace text in texts
  char* texts;        // the entries' texts, NUL-terminated
};

struct dbg_conditions {
  uint32_t count;
  uint16_t* lines;
  statement_list* statements;  // the parsed expression of each line
};

struct dbg_module_records {
  dbg_break_lines break_lines;
  dbg_trace_points trace_points;
  dbg_conditions conditions;
};
extern dbg_module_records dbg_records[dbg_module_count];

// Every module's records emptied (a client has connected).
void dbg_records_reset();

// "12:30:45:": each number before a ':' (read like atoi) is a line.
void dbg_parse_break_lines(const char* text, uint32_t length, dbg_break_lines* record);
// Entries line:text; with one separator byte after each ';' that another
// entry follows. An entry without its ':' or ';' ends the list.
void dbg_parse_trace_points(const char* text, uint32_t length, dbg_trace_points* record);
// Entries line:expression; as for trace points; each expression is parsed
// as a run-time text (PARSE errors are raised as usual).
void dbg_parse_conditions(const char* text, uint32_t length, dbg_conditions* record);

// Applies the breakpoint text of the module fetch to a module's records:
// trace points before "###", line breakpoints up to "$$$", conditions after
// it; each non-empty section starts with a marker byte that is skipped.
// Without "###" nothing changes; without "$$$" only the trace points do.
void dbg_apply_breakpoint_text(uint32_t module_index, const char* text, uint32_t length);

// The trace text of the first trace point of the function's module whose
// line lies within the function, or null.
const char* dbg_find_trace_point(const function_cell* fn);

// The module_list index of a name ('\' and '/' alike) up to end, or -1.
int32_t dbg_module_index(const char* name, const char* end);

}  // namespace zolk

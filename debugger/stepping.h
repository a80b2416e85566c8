// The debugger's stops: the stepping state, the call stack of call records
// with their variable windows, the stop decision before every step point,
// and the stop itself ('S', 'B', then the client's commands until a step).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

struct dbg_stepping_state {
  uint8_t stepping;       // stop at the next step point
  uint8_t step_into;      // keep stepping inside called functions
  uint8_t run_to_return;  // stop once the target's call returns
  uint8_t continued;      // the client chose "continue" at a stop
  value_handle target;    // the function whose return is awaited
};
extern dbg_stepping_state dbg_stepping;

// One level of the debugger's call stack (record 0 is the top level).
struct dbg_call_record {
  uint8_t module;
  uint16_t line;
  uint16_t column;
  name_atom function_name;  // the name its function was called by, or h_no_value
  value_handle function;      // `undefined` for the top level
  // The level's variable window: local_stack top, function base and
  // variable_table last index.
  uint32_t top;
  uint32_t function_base;
  int32_t last;
};
constexpr uint32_t dbg_call_record_step = 512;  // the table grows by this

// The records 0..dbg_call_current.
extern dbg_call_record* dbg_call_records;
extern uint32_t dbg_call_current;

// The record's window set to the variables as they stand.
void dbg_keep_window(dbg_call_record* record);

// A client has connected: the stepping state off, the call stack at the top
// level, the stop decision installed in the evaluator.
void dbg_stepping_attach();

// The stop: reports the call stack and the position, serves the client's
// commands and returns the step mode character of the step command.
char dbg_stop(uint32_t module_index, uint32_t position);

}  // namespace zolk

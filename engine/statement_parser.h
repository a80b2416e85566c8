// The statement parser: statement lists, blocks, declarations, functions and
// the control statements, with the declaration bookkeeping of var, let,
// const and function names.
//
// Node shapes built here (operands in order; "raw" operands are plain
// numbers or block handles, not values):
//   141 var, 142 let, 143 const: one item each, a name atom or (= name value)
//   147 if [cond, then] or [cond, then, else]; 148 while [cond, body];
//   149 do [body, cond]
//   150 for [raw item block, raw counts, body]: the item block holds the
//       initialisation items, the condition, then the step items (held);
//       counts = init count << 16 | step count
//   151 for-of, 152 for-in [name atom, iterable, body, raw kind]: kind 0
//       none or let, 1 const, 2 var
//   153 try [block, raw catch record] or [block, raw catch record or 0,
//       finally block]; the catch record is a 12-byte block {catch name
//       atom, catch block (held), 0}
//   154 throw [value]; 156 break, 157 continue: none; 158 return: none or
//       [value]
//   155 block: the statements (no source position)
//   170 switch [expr, raw case_table, raw statement block, raw default flag]
//   a named function: (= name function_cell)
#pragma once

#include <cstdint>

#include "engine/parser.h"
#include "engine/value_cells.h"

namespace zolk {

// The 128-byte table of debugger step-point opcodes, indexed by
// (opcode + 28) & 127: the request host fills it at start-up and points
// g_store.step_table at it.
constexpr int step_table_size = 128;
extern uint8_t step_table[step_table_size];
// Sets the bytes of the 94 step-point opcodes.
void step_table_fill(uint8_t* table);

// case_table entries: entry 0 {entry count, statement count}, entry 1 {0,
// first statement after default:}, then {case expression, first statement}.
struct case_entry {
  uint32_t value;
  uint32_t index;
};
constexpr uint32_t case_entry_limit = 1024;

// The catch record of a try node.
struct catch_record {
  name_atom name;
  value_handle block;
  uint32_t spare;
};

// Parses the statements of a text into the list (no new line start): the
// statement-end flag is cleared first, blanks and ';' are skipped between
// statements. Blocks use it for their inside.
void parse_statements(char* text, statement_list* list, int retain, int warn);

// One statement and one ';' after it.
char* parse_statement(char* text, value_handle* out);
// text at or after '{'; returns the text after the matching '}'.
char* parse_block(char* text, value_handle* out, uint32_t* closing_line);

// Keyword handlers of the control statements and declarations.
char* parse_var(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_let(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_const(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_let_const(char* text, value_handle* out, uint8_t opcode, const char* keyword,
                      char* statement_start, uint32_t position);
char* parse_function(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_if(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_while(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_do_while(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_for(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_try(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_throw(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_break(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_continue(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_return(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_switch(char* text, value_handle* out, char* statement_start, uint32_t position);

}  // namespace zolk

// The statement parser: statement lists, blocks, declarations, functions and
// the control statements, with the declaration bookkeeping of var, let,
// const and function names.
// The shapes of the nodes built here are in engine/tree_shapes.h.
#pragma once

#include <cstdint>

#include "engine/opcodes.h"
#include "engine/parser.h"
#include "engine/tree_shapes.h"
#include "engine/value_cells.h"

namespace zolk {

// Copies opcode_step_table (engine/opcodes.h), the table the request host
// points g_store.step_table at, into a table of step_table_size bytes.
void step_table_fill(uint8_t* table);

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

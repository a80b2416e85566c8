// Public entry points of the parser: whole texts into statement lists, and the
// process-wide parser position state shared by every parse.
//
// Texts: every text handed to the parser must be writable and NUL-terminated.
// While the inside of a bracket pair is read, the closing bracket is
// overwritten by a NUL and put back afterwards, so a literal or a read-only
// copy must never be passed. Comments are not understood: module texts, the
// TOP statement and debugger texts are passed through strip_comments first;
// eval texts, template expressions and callback texts are parsed as they are.
//
// What a parse produces: statement values, normally op_nodes (layouts in
// engine/value_cells.h), built in the allocation phase that is current. Nodes
// get their step byte from g_store: module_index, and eval_text_flag while a
// run-time text is parsed (so no node of such a text is a debugger step point).
//
// Errors: every malformed text raises a PARSE error (raise_parse_error), which
// goes to frame 0 and never returns. Its message head carries the line from
// g_errors.parse_line, which is the parser's line counter.
//
// Finer-grained readers live beside this header: engine/tokenizer.h (tokens,
// number, string, array and object literals), engine/reducer.h
// (parse_expression_list and the reducer_table), engine/statement_parser.h
// (statement forms) and engine/keywords.h (keyword lookup, built-in
// statements).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// A growable array of statement value handles. The owner supplies the first
// storage (heap 0); appending past the capacity moves the items to a heap
// array 2048 items larger (heap 1).
struct statement_list {
  int32_t capacity;
  int32_t count;
  int32_t heap;
  uint32_t* items;
};

constexpr int32_t statement_list_growth = 2048;

void statement_list_init(statement_list* list, uint32_t* storage, int32_t capacity);
void statement_list_append(statement_list* list, value_handle statement);
// Frees the heap array (if any); the statements are left as they are.
void statement_list_free(statement_list* list);
// Releases every statement once (value_release), then frees the heap array.
void statement_list_release(statement_list* list);

// Parser position state, process-wide. The line counter itself is
// g_errors.parse_line (engine/errors.h): the module loader sets it to 1
// before a module text; the parser adds one for each line feed it reads.
struct parser_state {
  const char* line_start;       // position of the last line feed read
  const char* statement_start;  // start of the statement being read (excerpts)
  uint32_t depth;               // nesting of lists, literals and statements
  uint8_t statement_end;        // a function literal ended the statement
};
extern parser_state g_parser;

// Nesting of groups, calls, indexes, literals and statements beyond this
// raises PARSE 1166 instead of exhausting the stack.
constexpr uint32_t parse_nesting_limit = 256;

// Clears the declaration state (function variable list, lexical list), the
// position state and the nesting depth. Start-up and tests.
void parser_reset();

// Starts a text: its first byte is column 1, and excerpts of errors quote
// the text until a statement of its own begins. parse_statement_list does
// this itself; callers of the finer readers (parse_expression_list,
// parse_object_literal, parse_next_token, ...) on a text of their own call it
// first, best through parse_text_scope.
void parser_begin_text(const char* text);

// One text parsed for the scope's lifetime (parser_begin_text). When it ends,
// however it ends, the position state is what it was before, so that no later
// excerpt points into the text, which may then be released.
class parse_text_scope {
 public:
  explicit parse_text_scope(const char* text) : saved_(g_parser) { parser_begin_text(text); }
  ~parse_text_scope() {
    g_parser.line_start = saved_.line_start;
    g_parser.statement_start = saved_.statement_start;
  }
  parse_text_scope(const parse_text_scope&) = delete;
  parse_text_scope& operator=(const parse_text_scope&) = delete;

 private:
  parser_state saved_;
};

// Parses every statement of the text and appends each to the list, held once
// more (value_retain) when retain is 1. With warn 1, a text whose last
// statement ended with a function literal prints a warning through
// debug_print (parsing goes on). The module loader passes retain 1, warn 0;
// texts parsed while a request runs pass retain 1, warn 1.
void parse_statement_list(char* text, statement_list* list, int retain, int warn);

// A text parsed while the request runs (eval texts, template ${...}
// expressions, record_map callback texts, debugger conditions): parse_statement_list
// with retain 1 and warn 1 and the eval-text flag set for the duration, so
// that none of its nodes is a debugger step point. The caller owns the
// statements: evaluate them in order, then statement_list_release.
void parse_run_time_text(char* text, statement_list* list);

}  // namespace zolk

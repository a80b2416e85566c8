// The 68 statement keywords: lookup, the handler table, and the parsers of
// the built-in statements (database, front-end, URI coding, eval, numbers).
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// A keyword handler: the text after the keyword, the node it builds, the
// start of the statement (for excerpts) and the statement's position; it
// returns the text after what it parsed.
using keyword_handler = char* (*)(char* text, value_handle* out, char* statement_start,
                                  uint32_t position);

constexpr int keyword_count = 68;
// keyword_id 0-67 indexes this table.
extern const keyword_handler keyword_handlers[keyword_count];

// The keyword_id of the keyword at *text (moving *text past it), or -1.
int statement_keyword(char** text);
// Looks the word at *text up in a list of fixed-width columns.
int keyword_table_find(char** text, const char* word_list, int column_width, int longest_word,
                       int first_id);
// The text of a keyword (tests and messages).
const char* keyword_text(int keyword_id);

// Built-in statements read like calls: '(' arguments ')'. max 0 = no limit.
char* parse_builtin_call(char* text, value_handle* out, uint8_t opcode, uint32_t min_args,
                         uint32_t max_args, char* statement_start, uint32_t position);
char* parse_builtin_call1(char* text, value_handle* out, uint8_t opcode, char* statement_start,
                          uint32_t position);
char* parse_parseInt(char* text, value_handle* out, char* statement_start, uint32_t position);
char* parse_sendToFront(char* text, value_handle* out, char* statement_start,
                        uint32_t position);
char* parse_alertToFront(char* text, value_handle* out, char* statement_start,
                         uint32_t position);

}  // namespace zolk

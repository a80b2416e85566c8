// The tokenizer: reads an expression one token at a time into token_arrays,
// and the literal readers (names, strings, array and object literals; numbers
// through engine/number_text.h) that turn source text into values at once.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// Token codes: 1 an operand (or a slot emptied by a reduction), above 30 an
// operator (the code is the opcode of the node it becomes), 0 the end marker.
constexpr uint8_t code_end = 0;
constexpr uint8_t code_operand = 1;
constexpr uint8_t code_operator_min = 31;

// Precedence levels 0-17 occur; the level flags text has one character per
// level ('0' or '1').
constexpr int level_count = 18;
constexpr int level_flags_size = 23;

// An expression list holds fewer than this many tokens. One read may append
// up to four tokens (new X(...)), hence the slack.
constexpr uint32_t token_limit = 1024;
constexpr uint32_t token_capacity = token_limit + 8;

// The working arrays of one expression being read. codes is NUL-terminated
// once the caller writes the end marker after the last token, so operators
// can be found with a byte search.
struct token_arrays {
  value_handle values[token_capacity];
  uint32_t positions[token_capacity];
  uint8_t codes[token_capacity];
  uint32_t count;
  char level_flags[level_flags_size + 1];
};

void token_arrays_init(token_arrays* t);
inline bool token_has_value(const token_arrays* t, uint32_t i) {
  return t->values[i] != h_no_value;
}
inline bool token_is_operand(const token_arrays* t, uint32_t i) {
  return t->codes[i] == code_operand && t->values[i] != h_no_value;
}

// Names longer than this raise PARSE 1005.
constexpr uint32_t token_name_limit = 200;

// Skips spaces, TABs, carriage returns and line feeds, counting lines.
char* skip_blanks(char* text);
// The source_position of a byte of the current text.
uint32_t source_position_at(const char* p);

// Appends the next token of an expression (one or more slots) and returns the
// text after it; at a NUL or ';' it appends nothing and returns the text
// where it stands.
char* parse_next_token(char* text, token_arrays* t);

// Reads [A-Za-z_][A-Za-z0-9_]*; the atom of the empty name when none stands
// at the text.
char* parse_name_atom(char* text, name_atom* out);

// text is just after the opening quote; returns the text after the closing
// one. A backtick literal is a template string.
char* parse_string_literal(char* text, char quote, value_handle* out);

// One element of an array literal or the value of an object item: up to 20
// values (each held) and their count; returns the text after the element and
// one ','.
constexpr uint32_t element_value_limit = 20;
char* parse_element_expr(char* text, value_handle* values, uint32_t* count);

// text is just after '[' (or '{'); returns the text after the matching
// bracket. The bracket is overwritten by a NUL while the inside is read.
char* parse_array_literal(char* text, value_handle* out);
char* parse_key_value(char* text, name_atom* key, value_handle* value);
char* parse_object_literal(char* text, value_handle* out);

// An object literal holds at most this many pairs.
constexpr uint32_t object_pair_limit = 65525;

// Built-in constructor names (atoms 15-24): the opcode of their node and the
// fewest and most arguments. `node_without_new`: written without new the
// name is read as a constructor node; otherwise it is a plain name.
struct constructor_rule {
  uint8_t opcode;
  uint8_t min_args;
  uint16_t max_args;
  bool node_without_new;
};
// Null for atoms that are no built-in constructor.
const constructor_rule* constructor_rule_of(name_atom atom);

}  // namespace zolk

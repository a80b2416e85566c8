// The RegExp compiler: pattern texts to compiled patterns (value kind 7),
// from literals, new RegExp and the String methods with text patterns.
// Every pattern error is a PARSE error.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// Groups nested deeper than this raise PARSE 4642.
constexpr uint32_t regexp_nesting_limit = 100;

// Compiles length units of a UTF-16 pattern framed by a 0 unit before and
// after; one alternative gives its regexp_block, several a
// regexp_alternatives. A temporary (count 0).
value_handle regexp_compile(const char16_t* pattern, int32_t length, uint8_t flags);

// Compiles the units from start up to the first top-level '|' (or the end)
// into a regexp_block (*out); returns the position after the alternative.
int32_t regexp_compile_alternative(const char16_t* pattern, int32_t length, int32_t start,
                                   uint8_t flags, value_handle* out);

// The flags byte of a flag text ("" gives 0); PARSE 4795 for other letters.
uint8_t regexp_parse_flags(const char* text);

// A UTF-8 pattern text converted and compiled; PARSE 4800 when it is empty
// or does not convert.
value_handle regexp_compile_text(const char* text, uint32_t length, uint8_t flags);

// Compiles a /pattern/flags literal. text is the source just after the
// opening '/'; the compiled pattern goes to *out and the text after the last
// flag letter is returned.
char* regexp_literal(char* text, value_handle* out);

// new RegExp(pattern[, flags]) and RegExp(...): the node holds the one or
// two argument nodes as its operands. A new value each time.
value_handle regexp_new(op_node* node);

// Frees a compiled pattern that nothing else refers to, with its node
// arrays, alternatives and sub-patterns (the String methods' own patterns).
void regexp_free_tree(value_handle pattern);

}  // namespace zolk

// The RegExp matcher: a backtracking search of a compiled pattern over a
// framed UTF-16 subject (0 units before and after), positions in units.
// Captures are written into the capturing-group nodes of the pattern.
#pragma once

#include <cstdint>

#include "engine/regexp_layout.h"
#include "engine/value_cells.h"

namespace zolk {

// A search nests deeper than this many stack bytes below its outermost
// call: EVAL 5031. It takes more than this many steps: EVAL 5032.
constexpr uintptr_t regexp_stack_budget = 1u << 20;
constexpr int64_t regexp_step_budget = 50000000;

// The leftmost match at or after start: its end (the start in
// *match_start), or -1. flags: the RegExp's flags byte (m, y and s count
// here). *matched, when given, gets the regexp_block whose group nodes hold
// the match's captures (the alternative that matched).
int32_t regexp_search(const char16_t* subject, int32_t length, int32_t start,
                      const regexp_block* pattern, int32_t* match_start, uint8_t flags,
                      const regexp_block** matched = nullptr);

// 1 when the unit is in a set selected by the class-escape bits.
int regexp_class_escape_test(uint8_t bits, char16_t unit);

}  // namespace zolk

// The side form: compact forms of parts of function bodies, decoded from the
// stored tree when they are about to run and run instead of re-walking it,
// never stored. Each leaves exactly what the tree would (errors, noted
// positions, the last name read, value_ptr) and declines to the tree
// whenever it could not: for loops (engine/loop_plan.h) and compare
// functions of the form `return a - b;` (repeated_call, engine/calls.h).
#pragma once

namespace zolk {

// False runs everything on the stored tree (the test builds' switch that
// compares both forms).
extern bool side_form_enabled;

}  // namespace zolk

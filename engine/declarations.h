// Parse-time declaration state: the var and function names of the functions
// being parsed, and the let/const names of the blocks being parsed.
//
// Both lists hold name atoms from index 1 (0 meaning none) and behave as
// stacks: entering a function (or block) moves its base past the last entry,
// leaving it drops the entries from the base on and restores the old base.
// At the top level (function base 0) var and function names go straight into
// the variable_table as globals.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

void declarations_reset();

// A function body may declare at most this many var and function names.
constexpr uint32_t function_local_limit = 255;

// A var or function name: inside a function it joins the function's names
// once (one name more than function_local_limit raises PARSE 1052 at once);
// at the top level a global holding `undefined` is made unless the name
// already is one.
void declare_var_name(name_atom name);

// A let/const name is taken when it stands in the current block's names, or,
// outside every block, when it is a global.
bool lexical_name_taken(name_atom name);
void lexical_name_add(name_atom name);

// The names a function body declares, from entering the body to leaving it;
// start is the function's statement, quoted when it declares too many.
class function_scope {
 public:
  explicit function_scope(const char* start);
  ~function_scope();
  function_scope(const function_scope&) = delete;
  function_scope& operator=(const function_scope&) = delete;
  uint32_t name_count() const;
  const name_atom* names() const;

 private:
  uint32_t saved_base_;
  const char* saved_start_;
};

// The let/const names of one block, forgotten when it is left.
class lexical_block_scope {
 public:
  lexical_block_scope();
  ~lexical_block_scope();
  lexical_block_scope(const lexical_block_scope&) = delete;
  lexical_block_scope& operator=(const lexical_block_scope&) = delete;

 private:
  uint32_t saved_base_;
};

}  // namespace zolk

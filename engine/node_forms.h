// What each operand word of an op_node is, by opcode: the numbers of
// operands the parser builds and the form of the first four (the rest are
// value handles). Module image writers and checkers read it.
#pragma once

#include <cstdint>

namespace zolk {

enum class operand_form : uint8_t {
  value,           // a value handle (names and constants included)
  atom,            // a name atom
  number,          // a plain number
  argument_block,  // block: a count word, then that many value handles
  for_items,       // block of value handles: initialisations, condition, steps
  catch_record,    // 12-byte block {atom, block node, spare}; 0 = none
  case_table,      // a switch's case_table block
  statements,      // block of value handles, as many as the case table counts
};

// A block node of this many statements or more keeps its count in the last
// word (count byte 0xFF).
constexpr uint32_t long_node_operands = 255;

struct node_form {
  uint8_t min_operands;
  uint8_t max_operands;  // 255: a block node, any count
  operand_form operands[4];
};

// The form of an opcode 100-228.
const node_form& node_form_of(uint8_t opcode);

}  // namespace zolk

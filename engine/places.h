// The value_ptr: where the last variable, element or member read came from,
// so that every store operator can write through it.
//
// Every read of a variable (var_lookup), element or member overwrites it; a
// store operator resets it, evaluates its left side as a read and writes
// through the place recorded. Type none means the last value read is no
// storable place.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

enum class place_type : uint8_t {
  none = 0,
  array_element = 3,      // index in the element block `owner`
  regexp_last_index = 5,  // `address` is the regexp block
  local_slot = 10,        // index in local_stack
  global_slot = 11,       // index in variable_table
  pair = 21,              // pair `index` of the pair block at `address`
};

struct value_ptr_record {
  place_type type;
  uint32_t index;
  block_handle owner;
  void* address;
};
extern value_ptr_record value_ptr;

// Bit 31 of the name word of the last variable slot read; element and member
// reads set it back to 0.
extern uint16_t value_ptr_const;
// 1 while an assignment evaluates its left side: reads create what they miss.
extern uint32_t value_ptr_creating;

}  // namespace zolk

// Script variables: the global variable_table, the local_stack of calls and
// blocks, and name lookup (var_lookup, var_set).
//
// Both tables hold var_slots {name word, value}. The name word carries the
// name_atom in bits 0-27 and the const flag in bit 31. A slot holds its value
// once (retained), except constants and names, which are never counted.
//
// Globals: slots 0..last of variable_table; they are never removed and a name
// may occur in several slots, the topmost counting. The table keeps a private
// per-atom index of the topmost slot of each name, so a read does not scan
// the table. The index is kept in step only by the functions below: code
// outside this file must append globals with global_append (never by writing
// slots past `last` itself). Overwriting a slot's value word is always fine.
// Lowering `last` for a while (the debugger's variable window) is allowed;
// lookups then fall back to a scan.
//
// Locals: slots 1..top of local_stack (top 0 = empty). A call sets
// function_base to the first slot of its scope; a block, loop or call raises
// block_depth; block_base is the first slot of the current block. Leaving a
// construct pops back to the top it saved with local_pop_to, which releases
// the popped values.
#pragma once

#include <cstdint>

#include "engine/places.h"
#include "engine/value_cells.h"

namespace zolk {

constexpr uint32_t var_const_bit = 0x80000000u;
constexpr uint32_t variable_table_step = 512;  // initial capacity and growth
constexpr uint32_t local_stack_step = 512;

struct var_slot {
  uint32_t name_word;  // bits 0-27 name_atom, bit 31 const
  value_handle value;
};
static_assert(sizeof(var_slot) == 8);

constexpr name_atom slot_atom(const var_slot& s) { return s.name_word & handle_mask; }
constexpr bool slot_is_const(const var_slot& s) { return (s.name_word & var_const_bit) != 0; }

struct variable_table_state {
  var_slot* slots;
  int32_t last;  // index of the last slot, -1 when empty
  uint32_t capacity;
};
extern variable_table_state variable_table;
#if ZOLK_DEBUGGER
// Debugging build: the index of the last slot in use, which `last` stays
// below while the debugger's window lowers it.
extern int32_t variable_table_used;
#endif

struct local_stack_state {
  var_slot* slots;         // slots[1..top]; slots[0] unused
  uint32_t top;            // 0 = empty
  uint32_t capacity;       // usable slots: indexes 1..capacity
  uint32_t function_base;  // first slot of the current call, 0 outside calls
  uint32_t block_base;     // first slot of the current block
  uint32_t block_depth;    // blocks, loops and calls being evaluated
  uint32_t param_count;    // parameters of the current call
  uint32_t local_count;    // var/function names of the current call
};
extern local_stack_state local_stack;

// Empties both tables, the index and the last looked-up name (start-up and
// tests; call after names_reset).
void variables_reset();

// The value of the variable named by the kind-0 handle h: the topmost local
// slot of the current call (only when block_depth > 0, never below
// function_base), else the topmost global. A name found nowhere becomes a new
// global holding `undefined`. Fills value_ptr (local_slot or global_slot,
// with that slot's const flag) and remembers the name for messages.
value_handle var_lookup(value_handle h);

// Binds a global: the topmost slot of the name gets the value handed over
// (nothing retained or released, the name word stays); otherwise a slot
// {name word, value} is appended. The caller hands over a held value or a
// constant.
void var_set(uint32_t name_word, value_handle value);

// Globals. global_find gives the topmost slot of the atom in 0..last, or -1.
int32_t global_find(name_atom atom);
// Appends a slot (growing the table by 512 when full) and returns its index.
// The value is stored as given (the caller has retained it if needed).
// Debugging build: under a lowered `last`, the table's last is first set
// back to the last slot in use, and a live slot of the name is returned
// unchanged instead.
int32_t global_append(uint32_t name_word, value_handle value);

// Locals. local_push stores the value as given and returns the new slot's
// index, growing the stack by local_stack_step when full. local_reserve makes
// room for n more slots, growing to capacity + 512 + n when top + n reaches
// the capacity. local_pop_to releases the values of slots new_top+1..top and
// sets top to new_top.
uint32_t local_push(uint32_t name_word, value_handle value);
void local_reserve(uint32_t n);
void local_grow_to(uint32_t capacity);
void local_pop_to(uint32_t new_top);
// The topmost local slot of the atom in first..top, or 0.
uint32_t local_find(name_atom atom, uint32_t first);

// The slot a value_ptr of type local_slot or global_slot points at.
inline var_slot* place_slot(const value_ptr_record& p) {
  return p.type == place_type::local_slot ? &local_stack.slots[p.index]
                                          : &variable_table.slots[p.index];
}

// The atom of the last var_lookup (h_no_value when cleared).
extern name_atom var_last_atom;

// What a read of a variable leaves in value_ptr: its slot and const flag.
inline void var_note_place(place_type type, uint32_t index, const var_slot& slot) {
  value_ptr.type = type;
  value_ptr.index = index;
  value_ptr_const = slot_is_const(slot) ? 1 : 0;
}

// The name of the last var_lookup, for the messages of calls and `new`
// (nullptr when cleared). var_clear_last_name forgets it.
const char* var_last_name_text();
void var_clear_last_name();

}  // namespace zolk

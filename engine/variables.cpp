// Script variables: globals with their per-atom index, the local stack and
// name lookup.
#include "engine/variables.h"

#include <cstring>

#include "engine/names.h"
#include "engine/value_store.h"

namespace zolk {

namespace {
var_slot globals_static[variable_table_step];
// One slot more than the capacity, since slot 0 stays unused and indexes run 1..512.
var_slot locals_static[local_stack_step + 1];
}  // namespace

variable_table_state variable_table = {globals_static, -1, variable_table_step};
#if ZOLK_DEBUGGER
int32_t variable_table_used = -1;
#endif
local_stack_state local_stack = {locals_static, 0, local_stack_step, 0, 0, 0, 0, 0};
value_ptr_record value_ptr = {};
uint16_t value_ptr_const = 0;
uint32_t value_ptr_creating = 0;
name_atom var_last_atom = h_no_value;

namespace {

// topmost_global[atom]: the highest slot appended for the atom, -1 for none.
int32_t* topmost_global = nullptr;
uint32_t topmost_capacity = 0;

// Makes topmost_global[atom] a valid entry by doubling from 1024 until the atom fits: a first atom
// of 5000 gives 1024, 2048, 4096, then 8192 entries.
void index_reserve(name_atom atom) {
  if (atom < topmost_capacity) return;
  uint32_t fresh_capacity = topmost_capacity == 0 ? 1024 : topmost_capacity;
  while (fresh_capacity <= atom) fresh_capacity *= 2;
  auto* fresh = static_cast<int32_t*>(heap_alloc(fresh_capacity * sizeof(int32_t)));
  if (topmost_capacity != 0) std::memcpy(fresh, topmost_global, topmost_capacity * sizeof(int32_t));
  // Entries past the old capacity must read -1, which global_find takes as "no slot".
  for (uint32_t i = topmost_capacity; i < fresh_capacity; i++) fresh[i] = -1;
  heap_free(topmost_global);
  topmost_global = fresh;
  topmost_capacity = fresh_capacity;
}

// The scan the index stands for; used while `last` is lowered below it.
int32_t scan_globals(name_atom atom) {
  // Runs downward so that the topmost of several slots with the same name wins.
  for (int32_t i = variable_table.last; i >= 0; i--)
    if (slot_atom(variable_table.slots[i]) == atom) return i;
  return -1;
}

// Allocates before touching the table, so an allocation that raises leaves it as it was. Pointers
// into the old slots are stale afterwards; indexes stay good.
void grow_globals() {
  uint32_t fresh_capacity = variable_table.capacity + variable_table_step;
  auto* fresh = static_cast<var_slot*>(heap_alloc(fresh_capacity * sizeof(var_slot)));
  std::memcpy(fresh, variable_table.slots, variable_table.capacity * sizeof(var_slot));
  // The initial array is static storage and must not reach heap_free.
  if (variable_table.slots != globals_static) heap_free(variable_table.slots);
  variable_table.slots = fresh;
  variable_table.capacity = fresh_capacity;
}

}  // namespace

// Values still in the slots are not released here; only the tables themselves go.
void variables_reset() {
  if (variable_table.slots != globals_static) heap_free(variable_table.slots);
  variable_table = {globals_static, -1, variable_table_step};
#if ZOLK_DEBUGGER
  variable_table_used = -1;
#endif
  if (local_stack.slots != locals_static) heap_free(local_stack.slots);
  local_stack = {locals_static, 0, local_stack_step, 0, 0, 0, 0, 0};
  heap_free(topmost_global);
  topmost_global = nullptr;
  // Capacity 0 makes global_find answer -1 before it reads the null index.
  topmost_capacity = 0;
  var_last_atom = h_no_value;
  value_ptr = {};
  value_ptr_const = 0;
  value_ptr_creating = 0;
}

int32_t global_find(name_atom atom) {
  if (atom >= topmost_capacity) return -1;
  int32_t i = topmost_global[atom];
  if (i < 0) return -1;
  // The indexed slot may lie above a lowered `last`; an older slot of the same name can still be
  // inside the window, hence the scan.
  if (i <= variable_table.last && slot_atom(variable_table.slots[i]) == atom) return i;
  return scan_globals(atom);
}

int32_t global_append(uint32_t name_word, value_handle value) {
#if ZOLK_DEBUGGER
  // Under a lowered window (a debugger evaluation in an older call) the
  // window is widened to every slot in use: a name declared later is then
  // found live and returned as it is, and a new slot never lands on a
  // live global.
  if (variable_table.last < variable_table_used) {
    variable_table.last = variable_table_used;
    int32_t live = global_find(name_word & handle_mask);
    if (live >= 0) return live;
  }
#endif
  // With last 511 and capacity 512, the next index 512 does not fit and the table grows to 1024.
  if (static_cast<uint32_t>(variable_table.last + 1) >= variable_table.capacity) grow_globals();
  name_atom atom = name_word & handle_mask;
  // Comes before `last` is raised: if the allocation raises, no slot exists that the index does
  // not know.
  index_reserve(atom);
  int32_t i = ++variable_table.last;
#if ZOLK_DEBUGGER
  variable_table_used = i;
#endif
  variable_table.slots[i] = {name_word, value};
  // The new slot hides any earlier one of the same name.
  topmost_global[atom] = i;
  return i;
}

void local_grow_to(uint32_t capacity) {
  if (capacity <= local_stack.capacity) return;
  // One extra slot for the unused index 0; the copy below takes top + 1 slots for the same reason.
  auto* fresh = static_cast<var_slot*>(heap_alloc((capacity + 1) * sizeof(var_slot)));
  std::memcpy(fresh, local_stack.slots, (local_stack.top + 1) * sizeof(var_slot));
  if (local_stack.slots != locals_static) heap_free(local_stack.slots);
  local_stack.slots = fresh;
  local_stack.capacity = capacity;
}

void local_reserve(uint32_t n) {
  // With top 500, capacity 512 and n 12, the sum reaches 512 and the capacity becomes 512 + 512 +
  // 12 = 1036.
  if (local_stack.top + n >= local_stack.capacity)
    local_grow_to(local_stack.capacity + local_stack_step + n);
}

uint32_t local_push(uint32_t name_word, value_handle value) {
  // Index `capacity` itself is usable, so a push at top 511 fills slot 512 and only the one after
  // it grows the stack.
  if (local_stack.top + 1 > local_stack.capacity)
    local_grow_to(local_stack.capacity + local_stack_step);
  uint32_t i = ++local_stack.top;
  local_stack.slots[i] = {name_word, value};
  return i;
}

void local_pop_to(uint32_t new_top) {
  while (local_stack.top > new_top) {
    // The slot goes before its value is released: a release cannot reach it.
    value_handle v = local_stack.slots[local_stack.top--].value;
    value_release(v);
  }
}

uint32_t local_find(name_atom atom, uint32_t first) {
  // The loop index is unsigned: with first 0, i >= first would hold forever and i would wrap past
  // 0. It also keeps 0 free to mean "not found".
  if (first == 0) first = 1;
  for (uint32_t i = local_stack.top; i >= first; i--)
    if (slot_atom(local_stack.slots[i]) == atom) return i;
  return 0;
}

value_handle var_lookup(value_handle h) {
  name_atom atom = h & handle_mask;
  var_last_atom = atom;
  if (local_stack.block_depth > 0) {
    const var_slot* slots = local_stack.slots;
    // Slots below function_base belong to callers and stay invisible; outside calls the search
    // goes down to slot 1.
    uint32_t first = local_stack.function_base == 0 ? 1 : local_stack.function_base;
    for (uint32_t i = local_stack.top; i >= first; i--) {
      if (slot_atom(slots[i]) != atom) continue;
      var_note_place(place_type::local_slot, i, slots[i]);
      return slots[i].value;
    }
  }
  int32_t g = global_find(atom);
  // The bare atom serves as name word, so a newly appended slot has no const flag.
  if (g < 0) g = global_append(atom, h_undefined);
  var_note_place(place_type::global_slot, static_cast<uint32_t>(g), variable_table.slots[g]);
  // Read from the table again, since an append may have moved the slots or returned a live one.
  return variable_table.slots[g].value;
}

// A const bit in name_word has no effect on a slot that already exists.
void var_set(uint32_t name_word, value_handle value) {
  int32_t g = global_find(name_word & handle_mask);
  if (g < 0)
    global_append(name_word, value);
  else
    variable_table.slots[g].value = value;
}

const char* var_last_name_text() {
  return var_last_atom == h_no_value ? nullptr : atom_text(var_last_atom);
}

void var_clear_last_name() { var_last_atom = h_no_value; }

}  // namespace zolk

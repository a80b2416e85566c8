// Method calls on a Hash: member functions, and the built-in Hash methods.
#include "builtins/hash_methods.h"

#include <cstring>

#include "builtins/array_storage.h"
#include "builtins/builtin_texts.h"
#include "builtins/method_tables.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr uint32_t text_buffer_size = 12288;

value_pair* pairs_of(const hash_cell* hc) { return block_as<value_pair>(hc->pairs); }

// The atom of a key argument.
name_atom hash_find_key(value_handle key) {
  if (kind_of(key) == value_kind::string) {
    uint32_t length;
    const char* text = string_text(key, &length);
    return atom_intern_text(text, length);
  }
  if (kind_of(key) != value_kind::name) raise_eval_error(2425, "HASHのキー不正");
  return key & handle_mask;
}

// The index of the member with the key, or -1.
int32_t member_index(hash_cell* hc, name_atom key) { return pairs_find(pair_cell(hc), key); }

value_handle name_string(uint32_t key) {
  name_atom atom = key & handle_mask;
  return string_create(atom_text(atom), atom_text_length(atom));
}

// Replaces the value of a local slot, holding the new one.
void slot_replace(uint32_t slot, value_handle value) {
  value_handle old = local_stack.slots[slot].value;
  local_stack.slots[slot].value = value_retain(value);
  value_release(old);
}

// A forEach callback: a function of exactly three parameters without
// default values.
const function_cell* foreach_callback(value_handle callback) {
  if (kind_of(callback) != value_kind::function ||
      cell_as<function_cell>(callback)->param_count != 3)
    raise_eval_error(2430, "引数の個数不正");
  const auto* fn = cell_as<function_cell>(callback);
  const uint32_t* names = block_as<uint32_t>(fn->names);
  static constexpr uint32_t default_codes[3] = {2435, 2440, 2445};
  for (uint32_t i = 0; i < 3; i++)
    if (kind_of(names[i]) == value_kind::op_node) raise_eval_error(default_codes[i], "引数の個数不正");
  return fn;
}

// One run of the callback's body in the frame forEach set up: its locals
// bound to `undefined`, a call frame of its own, popped again afterwards.
// False when a break or continue for the caller's frames left the body.
bool run_callback_body(const function_cell* fn, const uint32_t* names, uint32_t params_top) {
  for (uint32_t j = 0; j < fn->local_count; j++)
    local_push(names[3 + j] & handle_mask, h_undefined);
  uint32_t depth = local_stack.block_depth;
  uint32_t base = local_stack.block_base;
  uint32_t frames = frame_count();
  uint32_t frame = frame_push(frame_type::call);
  value_discard(eval_value(fn->body));
  uint32_t returned;
  bool taken = jump_take(frame, &returned);
  if (taken && returned != jump_return_void) value_discard(returned);
  frame_restore(frames);
  local_stack.block_depth = depth;
  local_stack.block_base = base;
  local_pop_to(params_top);
  return taken || !pending_jump.active;
}

}  // namespace

value_handle hash_call_member(value_handle function, const value_handle* args, int32_t count,
                              value_handle hash) {
  uint32_t params = cell_as<function_cell>(function)->param_count;
  uint32_t n = static_cast<uint32_t>(count) < params ? static_cast<uint32_t>(count) : params;
  call_arguments held(n, function);
  for (uint32_t i = 0; i < n; i++) held.add(args[i]);
  return held.finish(call_script_function(function, held, call_kind::method, hash));
}

value_handle hash_method_call(value_handle receiver, name_atom name, const char* name_text,
                              const value_handle* args, int32_t count) {
  auto* hc = cell_as<hash_cell>(receiver);
  int32_t i = member_index(hc, name);
  if (i >= 0) {
    value_handle member = pairs_of(hc)[i].value;
    if (kind_of(member) == value_kind::function) {
      // A temporary receiver outlives its `this` slot; the caller drops it.
      value_hold hold(receiver);
#if ZOLK_DEBUGGER
      note_called_name(name);
#endif
      value_handle result = hash_call_member(member, args, count, receiver);
      hold.give_back();
      return result;
    }
  }
  return hash_method_find(name_text, count, name)(hc, args, count, receiver);
}

value_handle hash_keys(hash_cell* receiver, const value_handle*, int32_t, value_handle) {
  uint32_t n = receiver->count;
  array_cell* a;
  value_handle h = array_new(0, static_cast<uint32_t>(container_room(n)), &a);
  value_hold hold(h);  // a half-filled Array is freed when a String cannot be made
  for (uint32_t i = 0; i < n; i++) {
    value_handle name = value_retain(name_string(pairs_of(receiver)[i].key));
    block_as<uint32_t>(a->elements)[i] = name;
    a->count = i + 1;
  }
  hold.give_back();
  return h;
}

value_handle hash_toString(hash_cell*, const value_handle*, int32_t, value_handle self) {
  value_text text(self);
  return string_create(text.text(), text.length());
}

value_handle hash_clear(hash_cell* receiver, const value_handle*, int32_t, value_handle self) {
  value_hold hold(self);  // releasing a member cannot take the Hash with it
  uint32_t n = receiver->count;
  receiver->count = 0;
  pairs_changed(pair_cell(receiver));
  for (uint32_t i = 0; i < n; i++) value_release(pairs_of(receiver)[i].value);
  hold.give_back();
  return h_undefined;
}

value_handle hash_delete(hash_cell* receiver, const value_handle* args, int32_t,
                         value_handle self) {
  int32_t i = member_index(receiver, hash_find_key(args[0]));
  if (i < 0) return h_false;
  value_pair* p = pairs_of(receiver);
  value_handle removed = p[i].value;
  uint32_t later = receiver->count - static_cast<uint32_t>(i) - 1;
  std::memmove(p + i, p + i + 1, later * sizeof(value_pair));
  receiver->count--;
  pairs_changed(pair_cell(receiver));
  value_hold hold(self);
  value_release(removed);
  hold.give_back();
  return h_true;
}

value_handle hash_get(hash_cell* receiver, const value_handle* args, int32_t, value_handle) {
  int32_t i = member_index(receiver, hash_find_key(args[0]));
  return i < 0 ? h_undefined : pairs_of(receiver)[i].value;
}

value_handle hash_has(hash_cell* receiver, const value_handle* args, int32_t, value_handle) {
  return member_index(receiver, hash_find_key(args[0])) < 0 ? h_false : h_true;
}

// Stores as the assignment self[key] = value does.
value_handle hash_set(hash_cell*, const value_handle* args, int32_t, value_handle self) {
  value_handle key = args[0];
  if (kind_of(key) != value_kind::string && kind_of(key) != value_kind::name)
    raise_eval_error(2425, "HASHのキー不正");
  hash_member_store(self, key, args[1]);
  return args[1];
}

value_handle hash_forEach(hash_cell* receiver, const value_handle* args, int32_t count,
                          value_handle self) {
  const function_cell* fn = foreach_callback(args[0]);
  const uint32_t* names = block_as<uint32_t>(fn->names);
  value_hold hold(self);  // a temporary receiver outlives the slot that holds it
  call_depth_guard depth;
  scope_state saved = scope_save();
  local_reserve(4 + fn->local_count);
  local_stack.function_base = local_stack.top + 1;
  local_stack.block_base = local_stack.function_base;
  local_stack.block_depth++;
  local_stack.param_count = 4;
  local_stack.local_count = fn->local_count;
  local_push(atom_this, value_retain(count == 2 ? args[1] : h_undefined));
  uint32_t value_slot = local_push(names[0] & handle_mask, h_undefined);
  uint32_t key_slot = local_push(names[1] & handle_mask, h_undefined);
  local_push(names[2] & handle_mask, value_retain(self));
  uint32_t params_top = local_stack.top;
  // The Hash is held by its slot; a callback may change it as it runs.
  for (uint32_t i = 0; i < receiver->count; i++) {
    value_pair member = pairs_of(receiver)[i];
    slot_replace(value_slot, member.value);
    slot_replace(key_slot, name_string(member.key));
    if (!run_callback_body(fn, names, params_top)) break;
  }
  local_pop_to(saved.top);
  scope_restore_frames(saved);
  place_clear();
  hold.give_back();
  return h_undefined;
}

}  // namespace zolk

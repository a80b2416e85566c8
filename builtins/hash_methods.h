// Method calls on a Hash: its own function members first, then the built-in
// Hash methods keys, toString, clear, delete, get, has, set and forEach.
//
// Key arguments are Strings (interned, so a new name is entered) or name
// values (used as they are); any other kind raises 2425 "HASHのキー不正".
// Members are compared on the low 28 bits of their keys.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// receiver.name(arguments) on a Hash, the arguments already evaluated: a
// member of that name holding a function runs with the Hash as `this`;
// otherwise (no such member, or one holding another value) the built-in
// method of the Hash row runs after the table's lookup and count checks.
value_handle hash_method_call(value_handle receiver, name_atom name, const char* name_text,
                              const value_handle* args, int32_t count);

// Runs a member function (a function_cell handle) as a method: a `this` slot
// holding the Hash, then its parameters from the arguments (extra arguments
// are not bound), then its locals. The result is the returned value, else
// `undefined`.
value_handle hash_call_member(value_handle function, const value_handle* args, int32_t count,
                              value_handle hash);

// The built-in Hash methods (handlers of the Hash row).
value_handle hash_keys(hash_cell* receiver, const value_handle* args, int32_t count,
                       value_handle self);
value_handle hash_toString(hash_cell* receiver, const value_handle* args, int32_t count,
                           value_handle self);
value_handle hash_clear(hash_cell* receiver, const value_handle* args, int32_t count,
                        value_handle self);
value_handle hash_delete(hash_cell* receiver, const value_handle* args, int32_t count,
                         value_handle self);
value_handle hash_get(hash_cell* receiver, const value_handle* args, int32_t count,
                      value_handle self);
value_handle hash_has(hash_cell* receiver, const value_handle* args, int32_t count,
                      value_handle self);
value_handle hash_set(hash_cell* receiver, const value_handle* args, int32_t count,
                      value_handle self);
value_handle hash_forEach(hash_cell* receiver, const value_handle* args, int32_t count,
                          value_handle self);

}  // namespace zolk

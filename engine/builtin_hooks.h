// What the engine calls in the layer above it: built-in method dispatch by
// receiver kind, the built-in objects' statics, `new` of the built-in
// classes, and the RegExp compiler, text form and properties. The engine
// declares the table and calls through it; the built-ins fill it
// (builtins/builtin_hooks.cpp), so the engine names no built-in.
//
// Receivers and arguments are borrowed: a hook never releases them. A hook
// returns a new value (count 0), a value held elsewhere (the receiver
// included) or a constant, as the method handlers do.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// receiver.name(args): the method of the receiver's family whose name the
// atom (text `name`) selects, after the family's lookup and count checks.
using receiver_method_call = value_handle (*)(value_handle receiver, name_atom atom, const char* name,
                                              const value_handle* args, int32_t count);
// Math.name(args) and the other built-in objects written as the receiver.
using static_method_call = value_handle (*)(const char* name, const value_handle* args, int32_t count);
// Where the text of a RegExp goes, piece by piece.
using text_sink = void (*)(void* sink, const char* text, uint32_t length);

struct builtin_hooks {
  // Indexed by value_kind; null for the kinds without built-in methods.
  receiver_method_call methods[16];
  static_method_call math_statics;
  static_method_call object_statics;
  static_method_call number_statics;
  static_method_call date_statics;
  static_method_call string_statics;
  // new Number(...) .. new Array(...) and new Exception(...): the class
  // atom, the call's argument block {count, expressions...} and the node.
  value_handle (*new_builtin)(name_atom class_name, const uint32_t* arg_block, const op_node* at);
  // A /pattern/flags literal: text just after the opening '/'; the compiled
  // pattern goes to *out and the text after the last flag letter is returned.
  char* (*regexp_literal)(char* text, value_handle* out);
  // '/', the pattern, '/' and the flag letters of a RegExp value.
  void (*regexp_text)(value_handle regexp, text_sink put, void* sink);
  // regexp.name: the property's value (lastIndex also sets the place).
  value_handle (*regexp_property)(value_handle regexp, const char* name);
};

extern const builtin_hooks g_builtin_hooks;

}  // namespace zolk

// The engine's table of built-in hooks: each receiver family's method
// dispatch, the statics of the built-in objects, `new` of the built-in
// classes and the RegExp compiler, text form and properties.
#include "engine/builtin_hooks.h"

#include "builtins/globals.h"
#include "builtins/hash_methods.h"
#include "builtins/method_tables.h"
#include "builtins/regexp_compiler.h"
#include "builtins/regexp_methods.h"
#include "engine/api.h"
#include "engine/regexp_layout.h"

namespace zolk {

namespace {

// The pattern of the method wrappers here: find the function by name, argument count and atom,
// then call it at once with the receiver turned into its cell type. The result is not tested, so
// the lookup must yield a callable function or not return.
value_handle date_methods(value_handle receiver, name_atom atom, const char* name, const value_handle* args,
                          int32_t count) {
  return date_method_find(name, count, atom)(cell_as<date_cell>(receiver), args, count);
}

value_handle regexp_methods(value_handle receiver, name_atom atom, const char* name, const value_handle* args,
                            int32_t count) {
  // The receiver goes through regexp_of, as in regexp_text and regexp_property below, not through
  // cell_as like the other kinds.
  return regexp_method_find(name, count, atom)(regexp_of(receiver), args, count);
}

value_handle string_methods(value_handle receiver, name_atom atom, const char* name, const value_handle* args,
                            int32_t count) {
  return string_method_find(name, count, atom)(cell_as<string_cell>(receiver), args, count);
}

value_handle array_methods(value_handle receiver, name_atom atom, const char* name, const value_handle* args,
                           int32_t count) {
  return array_method_find(name, count, atom)(cell_as<array_cell>(receiver), args, count);
}

value_handle assoc_methods(value_handle receiver, name_atom atom, const char* name, const value_handle* args,
                           int32_t count) {
  return assoc_method_find(name, count, atom)(cell_as<assoc_cell>(receiver), args, count);
}

// Statics have no receiver and get no atom, so the name and argument count alone select the
// function.
value_handle math_statics(const char* name, const value_handle* args, int32_t count) {
  return math_method_find(name, count)(args, count);
}

value_handle object_statics(const char* name, const value_handle* args, int32_t count) {
  return object_static_find(name, count)(args, count);
}

value_handle number_statics(const char* name, const value_handle* args, int32_t count) {
  number_method method = number_static_find(name, count);
  // Number statics take their first argument and its kind separately. With no arguments
  // h_undefined stands in, so args[0] is not read from an empty list.
  value_handle first = count > 0 ? args[0] : h_undefined;
  return method(first, kind_of(first), args, count);
}

value_handle date_statics(const char* name, const value_handle* args, int32_t count) {
  return date_static_find(name, count)(args, count);
}

value_handle string_statics(const char* name, const value_handle* args, int32_t count) {
  return string_static_find(name, count)(args, count);
}

void regexp_text(value_handle regexp, text_sink put, void* sink) {
  regexp_text_form text(regexp_of(regexp), true);
  // The text belongs to the local text form and ends with this function, so the sink must use or
  // copy the bytes before it returns.
  put(sink, text.data(), text.length());
}

value_handle regexp_property(value_handle regexp, const char* name) {
  regexp_getter getter = regexp_property_find(name);
  return getter(regexp_of(regexp));
}

// The methods table is indexed by the numeric value of value_kind. The empty braces clear every
// slot first, so a kind not assigned below, such as integer, keeps a null entry.
constexpr builtin_hooks make_hooks() {
  builtin_hooks h{};
  h.methods[static_cast<uint8_t>(value_kind::date)] = date_methods;
  h.methods[static_cast<uint8_t>(value_kind::regexp)] = regexp_methods;
  h.methods[static_cast<uint8_t>(value_kind::string)] = string_methods;
  h.methods[static_cast<uint8_t>(value_kind::array)] = array_methods;
  h.methods[static_cast<uint8_t>(value_kind::assoc)] = assoc_methods;
  // hash_method_call already has the signature of the table, so it goes in without a wrapper;
  // new_builtin and regexp_literal below do too.
  h.methods[static_cast<uint8_t>(value_kind::hash)] = hash_method_call;
  h.math_statics = math_statics;
  h.object_statics = object_statics;
  h.number_statics = number_statics;
  h.date_statics = date_statics;
  h.string_statics = string_statics;
  h.new_builtin = new_builtin;
  h.regexp_literal = regexp_literal;
  h.regexp_text = regexp_text;
  h.regexp_property = regexp_property;
  return h;
}

}  // namespace

// Built from a constexpr function, so the table can be ready before initialisers that run code at
// startup.
const builtin_hooks g_builtin_hooks = make_hooks();

}  // namespace zolk

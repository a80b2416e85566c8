// The String methods that take a search pattern: replace, replaceAll,
// split, search, str_match and str_matchAll. A text pattern is searched
// byte for byte (replace, replaceAll, split) or compiled (search and the
// match methods); a RegExp runs over a UTF-16 copy of the receiver.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

value_handle string_replace(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_replaceAll(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_split(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_search(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_str_match(string_cell* receiver, const value_handle* args, int32_t count);
value_handle string_str_matchAll(string_cell* receiver, const value_handle* args, int32_t count);

}  // namespace zolk

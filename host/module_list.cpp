// The module_list: names copied into the module-name pool or borrowed, the
// limit of 127 files, and the module-name rule of request records.
#include "host/module_list.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/value_store.h"

namespace zolk {

// Keeps the request's modules in numbered slots, with a parallel flag for names that were copied
// to the heap. Additions go through list_put, which leaves the room test to its callers.
// module_record_type stands apart: it works on the caller's name and does not touch the list.
const char module_list_full_message[] =
    "モジュール(.js、.jo)が多すぎます。125ファイル以下にしてください。";

module_list_state module_list = {{}, {}, -1};

namespace {

// Names copied into the pool; borrowed names are not freed.
bool owned[module_slot_count];

bool list_has_room() { return module_list.last < module_last_file_index; }

void list_put(const char* name, uint8_t type, bool is_owned) {
  int32_t i = ++module_list.last;
  module_list.names[i] = name;
  module_list.types[i] = type;
  owned[i] = is_owned;
}

}  // namespace

void module_list_reset() {
  // Runs before the list is cleared, which would lose the pointers to free.
  for (int32_t i = 0; i <= module_list.last; i++)
    if (owned[i]) heap_free(const_cast<char*>(module_list.names[i]));
  module_list = {{}, {}, -1};
  std::memset(owned, 0, sizeof owned);
}

bool module_list_add(const char* name, uint32_t length, uint8_t type) {
  if (!list_has_room()) return false;
  char* copy = static_cast<char*>(heap_alloc(length + 2));
  std::memcpy(copy, name, length);
  copy[length] = '\0';
  copy[length + 1] = '\0';
  list_put(copy, type, true);
  return true;
}

bool module_list_add_borrowed(const char* name) {
  if (!list_has_room()) return false;
  list_put(name, module_type_unset, false);
  return true;
}

uint32_t module_list_add_main_script() {
  // No room test is made: file names stop at index 126, which leaves slot 127. Add it once, after
  // the files.
  list_put("MainScript", module_type_unset, false);
  return static_cast<uint32_t>(module_list.last);
}

const char* module_list_name(uint32_t index) {
  if (index >= module_slot_count || static_cast<int32_t>(index) > module_list.last) return "";
  return module_list.names[index];
}

uint8_t module_record_type(char* name, uint32_t length) {
  int n = static_cast<int>(length);
  uint32_t last_part = 0;
  for (uint32_t i = 0; i < length; i++) {
    if (name[i] == '/') name[i] = '\\';
    if (name[i] == '\\') last_part = i + 1;
  }
  uint32_t dot = length;
  // The last dot after the last separator counts, so a dot in a directory name is ignored.
  for (uint32_t i = last_part; i < length; i++)
    if (name[i] == '.') dot = i;
  if (dot == length) raise_parse_error(1170, "モジュール名不正 '%.*s'", n, name);
  char j = dot + 1 < length ? name[dot + 1] : '\0';
  char s = dot + 2 < length ? name[dot + 2] : '\0';
  // A first letter other than j gives 1170; a wrong letter after it gives 1175, as for "a.jpg".
  if (j != 'j' && j != 'J') raise_parse_error(1170, "モジュール名不正 '%.*s'", n, name);
  if (s == 'o' || s == 'O') return module_type_jo;
  if (s == 's' || s == 'S') return module_type_js;
  raise_parse_error(1175, "モジュール名不正 '%.*s'", n, name);
}

}  // namespace zolk

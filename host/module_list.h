// The request's module_list: module names, their types and numbers.
#pragma once

#include <cstdint>

namespace zolk {

constexpr uint32_t module_slot_count = 128;
// A file name is refused when the last index is already this: 127 files fit
// and the last slot stays for "MainScript".
constexpr int32_t module_last_file_index = 126;

extern const char module_list_full_message[];

enum module_type : uint8_t { module_type_unset = 0, module_type_js = 1, module_type_jo = 2 };

// Slot i names module number i: the low 7 bits of every node's step byte and
// the module named in error messages.
struct module_list_state {
  const char* names[module_slot_count];
  uint8_t types[module_slot_count];
  int32_t last;  // -1 while empty
};
extern module_list_state module_list;

void module_list_reset();
// Copies the name into the module-name pool; false when the list is full.
bool module_list_add(const char* name, uint32_t length, uint8_t type);
// Lists a name that stays valid for the process (a command-line argument).
bool module_list_add_borrowed(const char* name);
// The pseudo module of the TOP statement, in the slot after the last file.
uint32_t module_list_add_main_script();
// The name for messages; "" for an index with no name.
const char* module_list_name(uint32_t index);

// The type of a module named by a request: every '/' is written as '\' (in
// place), then the extension gives .js (1) or .jo (2). A name without '.' or
// with another extension raises PARSE 1170 or 1175. The request decoder has
// already refused names that leave the module directory.
uint8_t module_record_type(char* name, uint32_t length);

}  // namespace zolk

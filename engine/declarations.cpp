// Parse-time declaration state: function variable list and lexical list.
#include "engine/declarations.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

namespace {

// Tracks the names declared during parsing in two growable arrays used as stacks. A scope object
// opens a section at the top of its array when constructed and cuts it off when destroyed, so
// scopes must end in the reverse order of their start. Duplicate checks search the open section
// alone; with none open they ask the globals instead.
constexpr uint32_t first_capacity = 512;
constexpr uint32_t growth = 512;

struct name_list {
  name_atom* names;  // entries from index 1
  uint32_t capacity;
  int32_t heap;
  uint32_t last;  // index of the last entry, 0 when empty
  uint32_t base;  // first entry of the current function or block, 0 outside
};

name_atom function_storage[first_capacity];
name_atom lexical_storage[first_capacity];
name_list function_names = {function_storage, first_capacity, 0, 0, 0};
name_list lexical_names = {lexical_storage, first_capacity, 0, 0, 0};
const char* function_start = "";  // the statement of the innermost function

void list_reset(name_list* list, name_atom* storage) {
  if (list->heap) heap_free(list->names);
  *list = {storage, first_capacity, 0, 0, 0};
}

void list_append(name_list* list, name_atom name) {
  // Index 0 stays unused, so the 512 static slots hold 511 names. The next one finds last + 1 =
  // 512 and moves the list to a heap array of 512 + 1 + 512 = 1025 slots.
  if (list->last + 1 >= list->capacity) {
    uint32_t capacity = list->capacity + 1 + growth;
    auto* names = static_cast<name_atom*>(heap_alloc(capacity * sizeof(name_atom)));
    std::memcpy(names, list->names, (list->last + 1) * sizeof(name_atom));
    if (list->heap) heap_free(list->names);
    list->names = names;
    list->capacity = capacity;
    list->heap = 1;
  }
  list->names[++list->last] = name;
}

bool list_has_from_base(const name_list* list, name_atom name) {
  for (uint32_t i = list->base; i <= list->last; i++) {
    if (list->names[i] == name) return true;
  }
  return false;
}

}  // namespace

void declarations_reset() {
  list_reset(&function_names, function_storage);
  list_reset(&lexical_names, lexical_storage);
}

void declare_var_name(name_atom name) {
  if (function_names.base > 0) {
    // The limit keeps every function's list short, so the search stays cheap.
    if (list_has_from_base(&function_names, name)) return;
    // With base 10 and last 264 the function holds 255 names, so one more new name raises before
    // it is stored.
    if (function_names.last + 1 - function_names.base == function_local_limit) {
      raise_parse_error(1052, "関数内の変数が多すぎます '%s'", text_snippet(function_start, 120));
    }
    list_append(&function_names, name);
    return;
  }
  if (global_find(name) < 0) global_append(name, h_undefined);
}

bool lexical_name_taken(name_atom name) {
  if (lexical_names.base > 0) return list_has_from_base(&lexical_names, name);
  return global_find(name) >= 0;
}

void lexical_name_add(name_atom name) { list_append(&lexical_names, name); }

function_scope::function_scope(const char* start) : saved_base_(function_names.base), saved_start_(function_start) {
  function_names.base = function_names.last + 1;
  function_start = start;
}

function_scope::~function_scope() {
  // Gives back the last of the enclosing function: entered at last 3, the base became 4, and 4 - 1
  // is 3 again however many names were added.
  function_names.last = function_names.base - 1;
  function_names.base = saved_base_;
  function_start = saved_start_;
}

uint32_t function_scope::name_count() const {
  return function_names.last + 1 - function_names.base;
}

// Points into the shared array, so an append that grows the list invalidates it. Like name_count,
// it reads the current base and thus answers for the innermost function.
const name_atom* function_scope::names() const { return function_names.names + function_names.base; }

lexical_block_scope::lexical_block_scope() : saved_base_(lexical_names.base) {
  lexical_names.base = lexical_names.last + 1;
}

lexical_block_scope::~lexical_block_scope() {
  lexical_names.last = lexical_names.base - 1;
  lexical_names.base = saved_base_;
}

}  // namespace zolk

// Binding client libraries at run time.
#include "database/load_dll.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/text.h"
#include "platform/dynamic_library.h"
#include "platform/os_path.h"

namespace zolk {

namespace {

// Loads a client library by name and fills a driver's function pointers from its exports. load_dll
// opens the library through open_library and binds the table with lib_bind_table, raising on the
// first missing name; lib_open and lib_bind_table report failure to their caller instead. A table
// ends at a null slot or name, or at lib_binding_limit.
constexpr uint32_t library_text_size = 512;
constexpr uint32_t library_path_size = 256;

}  // namespace

bool lib_bindings_complete(const lib_binding* table) {
  for (uint32_t i = 0; i < lib_binding_limit && table[i].slot != nullptr && table[i].name != nullptr; i++) {
    void* bound;
    std::memcpy(&bound, table[i].slot, sizeof bound);
    if (bound == nullptr) return false;
  }
  return true;
}

namespace {

// Opens the library of a library text (blanks trimmed at both ends), or
// raises 1170 or 1175.
dynamic_library open_library(const char* library) {
  char name[library_text_size];
  // Reads at most 511 bytes, so the trimmed name and its NUL fit in name.
  size_t n = strnlen(library, library_text_size - 1);
  while (n > 0 && library[n - 1] == ' ') --n;
  const char* start = library;
  while (start < library + n && *start == ' ') ++start;
  if (start == library + n) raise_eval_error(1170, "ダイナミック リンク ライブラリが指定されていません");
  std::memcpy(name, start, static_cast<size_t>(library + n - start));
  name[library + n - start] = '\0';
  dynamic_library opened{};
  const char* path = lib_open(name, &opened);
  if (opened.handle == nullptr) raise_eval_error(1175, "ダイナミック リンク ライブラリ('%s')ロード失敗", path);
  return opened;
}

}  // namespace

const char* lib_open(const char* library, dynamic_library* opened) {
  const char* path = path_to_backslash(library);
  char system_path[library_path_size];
  os_path(path, system_path, sizeof system_path);
  // Failure shows as a null handle; the path is returned either way, for use in the error message.
  if (!dynamic_library_open(opened, system_path)) opened->handle = nullptr;
  return path;
}

// False means only that the name is not exported; a library that cannot be opened raises 1170 or
// 1175.
bool library_exports(const char* library, const char* name) {
  return dynamic_library_symbol(open_library(library), name) != nullptr;
}

void load_dll(const char* library, const lib_binding* table) {
  dynamic_library opened = open_library(library);
  const char* missing = lib_bind_table(opened, table);
  if (missing != nullptr) raise_eval_error(1180, "ダイナミック リンク ライブラリ関数'%s'へのリンク失敗", missing);
}

// Returns the first name not found, or nullptr. If the second of three is missing, the first slot
// is already filled and the other two are unchanged.
const char* lib_bind_table(const dynamic_library& opened, const lib_binding* table) {
  for (uint32_t i = 0; i < lib_binding_limit && table[i].slot != nullptr && table[i].name != nullptr; i++) {
    void* address = dynamic_library_symbol(opened, table[i].name);
    if (address == nullptr) return table[i].name;
    std::memcpy(table[i].slot, &address, sizeof address);
  }
  return nullptr;
}

}  // namespace zolk

// The binding table of the hiredis entry points.
#include "database/redis/hiredis_library.h"

#include <cstring>

#include "database/load_dll.h"

namespace zolk {

hiredis_entry_points hiredis = {};

namespace {

constexpr size_t library_text_size = 512;

const lib_binding hiredis_binding_table[] = {
    {&hiredis.freeReplyObject, "freeReplyObject"},
    {&hiredis.redisConnect, "redisConnect"},
    {&hiredis.redisCommand, "redisCommand"},
    {&hiredis.redisFree, "redisFree"},
    {&hiredis.redisCommandArgv, "redisCommandArgv"},
    {nullptr, nullptr},
};

// Binds the table from one library and notes the layouts it uses.
void bind_from(const char* library) {
  load_dll(library, hiredis_binding_table);
  hiredis.layout = library_exports(library, "redisConnectWithOptions") ? hiredis_layout::v1 : hiredis_layout::v0_14;
}

}  // namespace

void hiredis_bind_library(const char* library) {
  if (lib_bindings_complete(hiredis_binding_table)) return;
  char text[library_text_size];
  size_t n = strnlen(library, library_text_size - 1);
  std::memcpy(text, library, n);
  text[n] = '\0';
  char* second = std::strchr(text, ';');
  if (second != nullptr) *second++ = '\0';
  // A binding that fails part-way is dropped whole: no later connect calls
  // through a slot still empty, or one of another library than its neighbours.
  try {
    bind_from(text);
    if (second != nullptr) bind_from(second);
  } catch (...) {
    hiredis = {};
    throw;
  }
}

}  // namespace zolk

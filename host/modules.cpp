// Loading source modules: MODULE_DIR\name read whole, stripped of comments
// and parsed; the loading pass over the module_list.
#include "host/modules.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/errors.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "host/debugger_link.h"
#include "host/journal_file.h"
#include "host/module_image.h"
#include "host/request_decoding.h"
#include "host/startup_config.h"
#include "platform/os_path.h"

namespace zolk {

namespace {

[[noreturn]] void raise_open_failure(const char* path) {
  raise_parse_error(1165, "ファイルオープン不正 '%s'", path);
}

void buffer_make_room(file_buffer* buffer, uint64_t length) {
  if (length + 4 <= buffer->capacity) return;
  if (length + 20 > UINT32_MAX) raise_out_of_memory();
  char* fresh = static_cast<char*>(heap_alloc(static_cast<size_t>(length + 20)));
  if (buffer->heap) heap_free(buffer->text);
  buffer->text = fresh;
  buffer->capacity = static_cast<uint32_t>(length + 20);
  buffer->heap = 1;
}

// Up to 100 reads, stopping at one that reads nothing; returns the bytes read.
uint32_t read_whole(int fd, char* out, uint32_t length) {
  uint32_t got = 0;
  for (int call = 0; call < 100 && got < length; call++) {
    ssize_t n = ::read(fd, out + got, length - got);
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  return got;
}

// Places a compiled image, from a .jo file or from a debugging client: the
// allocation floors move past everything in use first.
void module_place_image(const char* bytes, uint32_t length, statement_list* list) {
  store_start_fresh_area_and_page();
  jo_load(reinterpret_cast<const uint8_t*>(bytes), length, list);
}

#if ZOLK_DEBUGGER

// In a CGI request without an 'L' record, with a client connected, the
// client may supply the module. It counts as supplied when the shared
// statement_list holds statements afterwards.
bool module_from_client(const char* name, uint32_t index, statement_list* list) {
  if (g_settings.command_line_mode || g_request.no_debugger_modules || g_debugger_link.connected == nullptr ||
      !g_debugger_link.connected())
    return false;
  g_errors.parse_line = 1;
  char* bytes = nullptr;
  uint32_t length = 0;
  char kind = g_debugger_link.fetch_module(name, index, &bytes, &length);
  if (kind == 0) return false;
  if (kind == 'o') {
    module_place_image(bytes, length, list);
  } else {
    strip_comments(bytes);
    parse_statement_list(bytes, list, 1, 0);
  }
  return list->count > 0;
}
#endif

}  // namespace

void file_buffer_init(file_buffer* buffer, char* storage, uint32_t capacity) {
  *buffer = {capacity, 0, storage};
}

void file_buffer_free(file_buffer* buffer) {
  if (buffer->heap) heap_free(buffer->text);
  *buffer = {0, 0, nullptr};
}

void module_load_file(const char* name, file_buffer* buffer, statement_list* list) {
  g_errors.parse_line = 1;
  char path[module_path_limit + 1];
  int n = std::snprintf(path, sizeof path, "%s\\%s", g_settings.module_dir, name);
  for (char* p = path; *p; p++)
    if (*p == '/') *p = '\\';
  if (n < 0 || static_cast<uint32_t>(n) > module_path_limit) raise_open_failure(path);
  char system_path[module_path_limit + 1];
  os_path(path, system_path, sizeof system_path);
  int fd = ::open(system_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_open_failure(path);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    raise_open_failure(path);
  }
  try {
    buffer_make_room(buffer, static_cast<uint64_t>(st.st_size));
  } catch (...) {
    ::close(fd);
    throw;
  }
  uint32_t got = read_whole(fd, buffer->text, static_cast<uint32_t>(st.st_size));
  ::close(fd);
  buffer->text[got] = '\0';
  if (module_list.types[g_store.module_index] == module_type_jo) {
    module_place_image(buffer->text, got, list);
    return;
  }
  strip_comments(buffer->text);
  parse_statement_list(buffer->text, list, 1, 0);
}

void module_loading_pass(file_buffer* buffer, statement_list* list) {
  for (int32_t i = 0; i <= module_list.last; i++) {
    g_store.module_index = static_cast<uint8_t>(i);
    g_errors.module_index = static_cast<uint8_t>(i);
#if ZOLK_DEBUGGER
    if (module_from_client(module_list.names[i], static_cast<uint32_t>(i), list)) continue;
#endif
    module_load_file(module_list.names[i], buffer, list);
  }
  g_store.module_index = static_cast<uint8_t>(module_list.last + 1);
  // Until the first operation is evaluated, errors name the first module.
  g_errors.module_index = 0;
}

}  // namespace zolk

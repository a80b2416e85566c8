// Shared libraries opened at run time through dlopen and dlsym.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace zolk {

namespace {

// dlerror's text lasts only until the next dl call: it is kept here.
char last_error[512];

void keep_error() {
  const char* text = dlerror();
  std::snprintf(last_error, sizeof last_error, "%s", text != nullptr ? text : "unknown error");
}

}  // namespace

bool dynamic_library_open(dynamic_library* library, const char* file_name) {
  library->handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (library->handle != nullptr) return true;
  keep_error();
  return false;
}

void* dynamic_library_symbol(const dynamic_library& library, const char* name) {
  if (library.handle == nullptr) return nullptr;
  dlerror();
  void* address = dlsym(library.handle, name);
  if (address == nullptr) keep_error();
  return address;
}

const char* dynamic_library_error() { return last_error; }

}  // namespace zolk

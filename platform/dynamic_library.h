// Shared libraries opened at run time, for the parts that need one only on
// some requests (the token's HMAC, the database drivers).
#pragma once

namespace zolk {

// An opened library; handle is null until dynamic_library_open succeeds.
struct dynamic_library {
  void* handle;
};

// Opens the library with every symbol bound now and kept to itself; false
// when it cannot be loaded (dynamic_library_error tells why).
bool dynamic_library_open(dynamic_library* library, const char* file_name);

// The address of a symbol of an opened library; null when it has none.
void* dynamic_library_symbol(const dynamic_library& library, const char* name);

// The system's text for the last failed open or look-up ("" when none).
const char* dynamic_library_error();

}  // namespace zolk

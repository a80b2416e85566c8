// Client libraries bound at run time: a table of {function-pointer slot,
// entry-point name} pairs, ended by an empty pair, bound from a library
// that is opened by the path a script passes.
#pragma once

#include <cstdint>

namespace zolk {

struct dynamic_library;

struct lib_binding {
  void* slot;  // address of a function pointer
  const char* name;
};

constexpr uint32_t lib_binding_limit = 100;

// Whether every slot of the table is bound. A binding that failed part-way
// leaves some empty: the driver's connect then binds the whole table again.
bool lib_bindings_complete(const lib_binding* table);

// Opens the library and binds every pair of the table in order. EVAL 1170
// for an empty or blank library text, 1175 when it cannot be loaded (the
// path in its '\' form), 1180 naming a missing entry point. The library
// stays loaded for the process.
void load_dll(const char* library, const lib_binding* table);

// Whether the library of a library text exports the name (the library
// opened as load_dll opens it: EVAL 1170, 1175).
bool library_exports(const char* library, const char* name);

// Opens the library by its path ('/' reaches the system); returns the path
// in its '\' form for messages. opened->handle stays null on failure.
const char* lib_open(const char* library, dynamic_library* opened);

// Binds the pairs of the table in order from an opened library; the name of
// the first entry point it lacks (the slots before it bound), or nullptr.
const char* lib_bind_table(const dynamic_library& opened, const lib_binding* table);

}  // namespace zolk

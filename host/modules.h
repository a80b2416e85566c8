// Loading source modules: the module file reader and the loading pass.
#pragma once

#include <cstdint>

#include "engine/parser.h"
#include "host/module_list.h"

namespace zolk {

constexpr uint32_t module_path_limit = 511;
constexpr uint32_t file_buffer_initial = 32768;
constexpr int32_t module_statements_initial = 512;

// The text of the module being loaded; one per loading pass.
struct file_buffer {
  uint32_t capacity;
  uint32_t heap;
  char* text;
};
void file_buffer_init(file_buffer* buffer, char* storage, uint32_t capacity);
void file_buffer_free(file_buffer* buffer);

// Reads MODULE_DIR\name and parses it, appending its top-level statements.
void module_load_file(const char* name, file_buffer* buffer, statement_list* list);
// Loads every listed module in order; leaves the current module index at the
// slot "MainScript" takes.
void module_loading_pass(file_buffer* buffer, statement_list* list);

}  // namespace zolk

// Bind markers of Redis command texts and the bound values written at
// them.
//
// A bind_marker is a '%' outside quotes followed by an optional decimal
// number N: value N of the current row (the first is 1; no digits read as
// 0). The other '%' bytes are plain text.
#pragma once

#include <cstdint>

#include "engine/text.h"
#include "engine/value_cells.h"

namespace zolk {

class redis_words;

constexpr uint32_t redis_scan_entry_limit = 512;
constexpr uint32_t redis_command_length_limit = 65533;

struct redis_scan_entry {
  uint32_t marker;  // 1: a marker of value `number`; 0: a fixed run
  uint32_t number;  // the marker's N, or the run's offset
  uint32_t length;  // the run's length
};

// A command text copied (script code run by later operands cannot change
// it) and split into entries.
struct redis_scanned_command {
  const char* text;
  uint32_t length;
  uint32_t count;    // 0 when the text has no marker
  uint32_t highest;  // the highest N
  redis_scan_entry entries[redis_scan_entry_limit];
  text_buffer copy;
  char storage[2048];

  redis_scanned_command() { text_buffer_init(&copy, storage, sizeof storage); }
  ~redis_scanned_command() { text_buffer_free(&copy); }
  redis_scanned_command(const redis_scanned_command&) = delete;
  redis_scanned_command& operator=(const redis_scanned_command&) = delete;
};

// Copies the command String (1 to 65533 bytes, else EVAL 6225) and splits
// it into fixed runs and markers (at most 512 entries, else 6225); an
// unclosed quote raises 6040.
void redis_scan_binds(value_handle command, redis_scanned_command* out);

// Whether every marker of the command names a value (N from 1).
bool redis_markers_numbered(const redis_scanned_command& command);

// Appends the command's runs with every marker replaced: by value N of the
// row, or by `value` for every marker when row is null.
void redis_bind_command(const redis_scanned_command& command, const array_cell* row, value_handle value,
                        redis_words* words);

// Writes a bound value into the current word: an Integer "%d", a Float
// "%.10f" without its trailing zeros (one kept after the point), a String's
// bytes, an Array's elements joined by ", " (Strings in double quotes; EVAL
// 6160 for another element kind). Any other value raises 6165.
void redis_format_bind_value(value_handle value, redis_words* words);

}  // namespace zolk

// Bind values as the drivers receive them: the text of each value in one
// growing buffer, by slot. Variable and expression binds use slot = entry
// number; the numbered binds of bind row r use slot = r x (numbered count)
// + the placeholder's position among the numbered ones.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

struct sql_object;

constexpr uint32_t bind_text_storage = 2048;
constexpr uint32_t bind_slot_storage = 121;

struct bind_buffer {
  char* text;
  uint32_t used = 0;
  uint32_t capacity = bind_text_storage;
  bool text_heap = false;
  // -1 when not counted; for the ODBC kinds the sum of 10 + 4 x length over
  // the Strings holding a byte of 0x80 or more (their flag is 'W').
  int32_t wide_size;
  uint32_t* offsets;
  uint32_t* lengths;
  uint8_t* flags;
  uint32_t slot_capacity = bind_slot_storage;
  bool slots_heap = false;
  char text_storage[bind_text_storage];
  uint32_t offset_storage[bind_slot_storage];
  uint32_t length_storage[bind_slot_storage];
  uint8_t flag_storage[bind_slot_storage];

  explicit bind_buffer(bool count_wide);
  ~bind_buffer();
  bind_buffer(const bind_buffer&) = delete;
  bind_buffer& operator=(const bind_buffer&) = delete;

  // Room for slots 0 to n - 1, made before any slot is written.
  void reserve_slots(uint64_t n);
  const char* value(uint32_t slot) const { return text + offsets[slot]; }
};

// Appends the text of one value for a slot; returns its length in bytes.
// EVAL 1355 for a value that has no bind text (Date, Array, Hash, ...).
uint32_t bind_value_text(value_handle value, bind_buffer* buffer, uint32_t slot);

// Evaluates every variable and expression entry into slots 0 to count - 1.
void binds_collect(const sql_object& sql, bind_buffer* buffer);

// The numbered binds of one bind row; EVAL 1250 for a bind number past the
// row's length.
void binds_collect_row(const sql_object& sql, const uint32_t* elements, uint32_t row_length,
                       bind_buffer* buffer, uint32_t row);

// The numbered binds of every row of a binds Array: an Array of Arrays is
// one row per element, an Array of plain values is one row. Returns the row
// count, or -1 when rows and plain values are mixed.
int32_t binds_collect_rows(bind_buffer* buffer, value_handle binds, const sql_object& sql);

}  // namespace zolk

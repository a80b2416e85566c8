// What a driver hands over of a fetched row: the column types and the
// cells' texts, and the conversion of a cell into a script value.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

enum class select_mode : uint8_t {
  into = 1,    // selectInto: at most one row, left in the row_record
  rows = 2,    // select, selectExists: the row callback for each row
  hashes = 3,  // selectHash: column names first, then as rows
  front_rows = 4,    // selectToFront: as rows
  front_hashes = 5,  // selectHashToFront: column name texts first, then as rows
};

constexpr int32_t column_limit = 256;
constexpr uint32_t row_text_storage = 4096;
constexpr uint32_t result_list_storage = 1024;
constexpr uint32_t result_list_growth = 4096;

// Column types.
constexpr uint8_t cell_integer = 1;
constexpr uint8_t cell_float = 2;
constexpr uint8_t cell_text = 3;
constexpr uint8_t cell_numeric = 4;  // Integer or Float by the value

struct row_record;
// 0: the fetch goes on; row_stop: it ends here (a jump left the statements
// run for the row); any other value raises 4485.
constexpr int row_stop = 1;
using row_callback = int (*)(row_record* record, int32_t row, void* target);
using column_name_callback = name_atom (*)(const char* name, uint32_t length);
// Mode 5: each column name's text in column order, handed to the target.
using column_text_callback = void (*)(const char* name, uint32_t length, void* target);

struct row_record {
  uint8_t wide[column_limit];  // ODBC: the column is bound as UTF-16
  uint8_t type[column_limit];
  uint32_t capacity = row_text_storage;
  bool heap = false;
  char* text;
  int32_t column_count = 0;
  uint32_t offsets[column_limit];
  int32_t lengths[column_limit];  // -1 for NULL
  row_callback on_row = nullptr;
  column_name_callback on_column_name = nullptr;
  column_text_callback on_column_text = nullptr;
  int32_t highest_column = 0;  // record_map: the template's highest column number
  char storage[row_text_storage];

  row_record() : text(storage) {}
  ~row_record();
  row_record(const row_record&) = delete;
  row_record& operator=(const row_record&) = delete;

  // Room for the row text up to `need` bytes, the first `used` kept: the
  // text moves to a heap block of capacity + 4096 + the cell's bytes.
  void reserve(uint32_t used, uint32_t need, uint32_t cell_bytes);
};

// The rows of select and selectHash as they arrive, and in mode 3 the
// column pairs whose keys the driver sets from the column names.
struct result_list {
  uint32_t* handles;
  uint32_t capacity = result_list_storage;
  bool heap = false;
  uint32_t count = 0;
  value_pair* pairs = nullptr;
  uint32_t storage[result_list_storage];

  result_list() : handles(storage) {}
  // Frees the rows still in the list (an error ended the statement).
  ~result_list();
  result_list(const result_list&) = delete;
  result_list& operator=(const result_list&) = delete;

  void append(value_handle row);
  // The rows as a new Array (a temporary); the list keeps none.
  value_handle take_array();
};

// Hands one column's name, cut at limit - 1 bytes, to the record: in mode 3
// its atom becomes the key of the column's pair in the result_list target;
// in mode 5 its text goes to the column-text callback.
void row_column_name(row_record* r, select_mode mode, void* target, int32_t column, const char* name,
                     uint32_t limit);

// The value of a cell (a temporary): NULL is `undefined`; Integer and
// numeric cells without '.' read as 64-bit numbers give an Integer within
// 32 bits, else a Float of the value; the type of the column is left as it
// is, so each cell is decided by its own text.
value_handle row_cell_value(const row_record& record, int32_t column);

}  // namespace zolk

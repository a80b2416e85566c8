// Row texts, result lists and the conversion of cells into values.
#include "database/row_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Holds a fetched row's text and a growing list of row values, and converts cells to script values
// by column type and text. Both buffers start inside their object and move to the heap when full,
// with the heap flag telling whether the old block must be freed. Column names arrive before the
// rows that use them.
constexpr uint32_t column_name_limit = 512;  // the longest cut of the drivers

// 2147483647 gives an Integer, 2147483648 a Float. No length is passed, so the cell's text must be
// followed by a byte that is no digit.
value_handle integer_or_float(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v >= INT32_MIN && v <= INT32_MAX) return integer_create(static_cast<int32_t>(v));
  return float_create(static_cast<double>(v));
}

}  // namespace

row_record::~row_record() {
  if (heap) heap_free(text);
}

// With capacity 4096, need 9000 and a 5000-byte cell, the new capacity is 13192. Cells are found
// by offsets from text, so they survive the move; pointers into the old text do not.
void row_record::reserve(uint32_t used, uint32_t need, uint32_t cell_bytes) {
  if (need < capacity) return;
  uint32_t fresh_capacity = capacity + row_text_storage + cell_bytes;
  char* fresh = static_cast<char*>(heap_alloc(fresh_capacity));
  std::memcpy(fresh, text, used);
  if (heap) heap_free(text);
  text = fresh;
  capacity = fresh_capacity;
  heap = true;
}

result_list::~result_list() {
  for (uint32_t i = 0; i < count; i++) value_discard(handles[i]);
  if (heap) heap_free(handles);
}

void result_list::append(value_handle row) {
  if (count == capacity) {
    // Capacity goes from 1024 to 5120, then 9216.
    uint32_t fresh_capacity = capacity + result_list_growth;
    auto* fresh = static_cast<uint32_t*>(heap_alloc(static_cast<size_t>(fresh_capacity) * 4));
    std::memcpy(fresh, handles, static_cast<size_t>(count) * 4);
    if (heap) heap_free(handles);
    handles = fresh;
    capacity = fresh_capacity;
    heap = true;
  }
  handles[count++] = row;
}

void row_column_name(row_record* r, select_mode mode, void* target, int32_t column, const char* name,
                     uint32_t limit) {
  char cut[column_name_limit];
  // limit must be at least 1, as the subtraction is unsigned; a limit of 31 keeps up to 30 bytes.
  size_t n = strnlen(name, (limit < column_name_limit ? limit : column_name_limit) - 1);
  std::memcpy(cut, name, n);
  cut[n] = '\0';
  if (mode == select_mode::hashes)
    static_cast<result_list*>(target)->pairs[column].key = r->on_column_name(cut, static_cast<uint32_t>(n));
  else
    r->on_column_text(cut, static_cast<uint32_t>(n), target);
}

value_handle row_cell_value(const row_record& record, int32_t column) {
  int32_t length = record.lengths[column];
  if (length < 0) return h_undefined;
  const char* text = record.text + record.offsets[column];
  switch (record.type[column]) {
    case cell_numeric:
      // The text decides: "12.50" gives a Float, "12" an Integer.
      if (std::memchr(text, '.', static_cast<size_t>(length)) != nullptr)
        return float_create(std::strtod(text, nullptr));
      return integer_or_float(text);
    case cell_integer:
      return integer_or_float(text);
    case cell_float:
      return float_create(std::strtod(text, nullptr));
    default:
      return string_create(text, static_cast<uint32_t>(length));
  }
}

value_handle result_list::take_array() {
  array_cell* a;
  value_handle array = array_new(count, static_cast<uint32_t>(container_room(count)), &a);
  uint32_t* elements = array_elements(a);
  for (uint32_t i = 0; i < count; i++) elements[i] = value_retain(handles[i]);
  // The Array now holds the rows, so the destructor must find none to discard.
  count = 0;
  return array;
}

}  // namespace zolk

// Bind texts of values, variables, expressions and bind rows.
#include "database/binds.h"

#include <cstring>

#include "database/sql_compiler.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// More slots than this would overflow the size of the slot arrays.
constexpr uint64_t slot_limit = 0x0FFFFFFF;

// Room for n more bytes and the 4 that follow each value. The text grows at
// least twofold, so many bind rows cost linear time.
void reserve_text(bind_buffer* b, uint32_t n) {
  // The test is strict, so at least one byte stays free beyond the value and its 4 bytes.
  if (b->used + n + 4 < b->capacity) return;
  uint32_t fresh_capacity = b->capacity + 4100 + n;
  if (fresh_capacity < 2 * b->capacity) fresh_capacity = 2 * b->capacity;
  char* fresh = static_cast<char*>(heap_alloc(fresh_capacity));
  std::memcpy(fresh, b->text, b->used);
  // The first text block is the buffer's own storage, which must not be freed. Growing moves the
  // text, which is why slots record offsets instead of pointers.
  if (b->text_heap) heap_free(b->text);
  b->text = fresh;
  b->capacity = fresh_capacity;
  b->text_heap = true;
}

// The source must not lie in b->text, since the reserve may free that block before the copy.
uint32_t put_text(bind_buffer* b, uint32_t slot, const char* text, uint32_t n) {
  reserve_text(b, n);
  b->offsets[slot] = b->used;
  std::memcpy(b->text + b->used, text, n);
  b->text[b->used + n] = '\0';
  // "abc" put at offset 0 has its NUL at 3, and the next value starts at 7. The recorded length
  // leaves the NUL out.
  b->used += n + 4;
  b->lengths[slot] = n;
  return n;
}

bool has_high_byte(const char* text, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

}  // namespace

// A wide_size of -1 turns the counting off; bind_value_text tests for that before it adds
// anything.
bind_buffer::bind_buffer(bool count_wide)
    : text(text_storage),
      wide_size(count_wide ? 0 : -1),
      offsets(offset_storage),
      lengths(length_storage),
      flags(flag_storage) {}

bind_buffer::~bind_buffer() {
  if (text_heap) heap_free(text);
  // Offsets, lengths and flags share one block that begins at offsets, so a single free covers all
  // three.
  if (slots_heap) heap_free(offsets);
}

void bind_buffer::reserve_slots(uint64_t n) {
  if (n <= slot_capacity) return;
  // Has to come before the narrowing to 32 bits below.
  if (n > slot_limit) raise_out_of_memory();
  auto fresh_capacity = static_cast<uint32_t>(n + 4);
  // A slot takes 4 bytes of offset, 4 of length and 1 of flag. Old entries are not copied, so the
  // slots must be reserved before the first value is put.
  auto* block = static_cast<uint32_t*>(heap_alloc(static_cast<size_t>(fresh_capacity) * 9));
  if (slots_heap) heap_free(offsets);
  offsets = block;
  lengths = block + fresh_capacity;
  flags = reinterpret_cast<uint8_t*>(block + 2 * fresh_capacity);
  slot_capacity = fresh_capacity;
  slots_heap = true;
}

uint32_t bind_value_text(value_handle value, bind_buffer* buffer, uint32_t slot) {
  buffer->flags[slot] = ' ';
  switch (kind_of(value)) {
    case value_kind::name: {
      name_atom a = value & 0xFFFFFF;
      return put_text(buffer, slot, atom_text(a), atom_text_length(a));
    }
    case value_kind::integer: {
      // The longest Integer, "-2147483648", has 11 characters, which leaves one byte for a NUL.
      char digits[12];
      return put_text(buffer, slot, digits, integer_text(integer_value(value), digits));
    }
    case value_kind::float_: {
      char digits[float_text_size];
      return put_text(buffer, slot, digits, float_text(float_value(value), digits));
    }
    case value_kind::string: {
      uint32_t n;
      const char* text = string_text(value, &n);
      // The text is bound only up to its first NUL, even when the String is longer.
      n = static_cast<uint32_t>(strnlen(text, n));
      if (buffer->wide_size >= 0 && has_high_byte(text, n)) {
        buffer->flags[slot] = 'W';
        // Adds 10 + 4 per byte for a text with a non-ASCII byte: 3 bytes add 22.
        buffer->wide_size += static_cast<int32_t>(10 + 4 * n);
      }
      return put_text(buffer, slot, text, n);
    }
    default:
      raise_eval_error(1355, "バインドするデータ型不正");
  }
}

void binds_collect(const sql_object& sql, bind_buffer* buffer) {
  buffer->reserve_slots(sql.entry_count);
  // Errors of the bind texts, and of the driver afterwards, name the
  // statement, not the last operation of an expression.
  uint8_t module_index = g_errors.module_index;
  uint32_t position = g_errors.position;
  for (uint32_t j = 0; j < sql.entry_count; j++) {
    value_handle v = sql.entry_category[j] == category_variable ? var_lookup(sql.entries[j])
                                                                : eval_value(sql.entries[j]);
    // Restored after each evaluation and before the value is turned into text, as that step can
    // raise 1355.
    g_errors.module_index = module_index;
    g_errors.position = position;
    value_hold hold(v);
    bind_value_text(v, buffer, j);
  }
}

void binds_collect_row(const sql_object& sql, const uint32_t* elements, uint32_t row_length,
                       bind_buffer* buffer, uint32_t row) {
  uint32_t n = sql.numbered_count;
  for (uint32_t k = 0; k < n; k++) {
    // Bind numbers count from 1, so number 1 reads elements[0]. Elements that no number refers to
    // are ignored.
    uint32_t number = sql.bind_number[k];
    if (number > row_length) raise_eval_error(1250, "バインド番号不正");
    // Rows lie one after another in the slots: with 3 binds per row, bind 1 of row 2 goes to slot
    // 2 x 3 + 1 = 7. The caller has reserved them.
    bind_value_text(elements[number - 1], buffer, row * n + k);
  }
}

// Returns the number of rows bound, or -1 when a plain value follows a row. Texts put before that
// remain in the buffer. An empty Array gives 0.
int32_t binds_collect_rows(bind_buffer* buffer, value_handle binds, const sql_object& sql) {
  auto* rows = cell_as<array_cell>(binds);
  uint32_t count = rows->count;
  const uint32_t* elements = block_as<uint32_t>(rows->elements);
  int32_t first_wide = buffer->wide_size;
  int32_t largest_wide = first_wide;
  for (uint32_t i = 0; i < count; i++) {
    value_handle e = elements[i];
    if (kind_of(e) != value_kind::array) {
      // A plain value in first place makes the whole Array one row.
      if (i > 0) return -1;
      buffer->reserve_slots(sql.numbered_count);
      binds_collect_row(sql, elements, count, buffer, 0);
      return 1;
    }
    // The product is taken in 64 bits so that reserve_slots sees its true size. Later passes ask
    // for the same number and return at once, so the slots already filled survive.
    buffer->reserve_slots(static_cast<uint64_t>(sql.numbered_count) * count);
    auto* row = cell_as<array_cell>(e);
    // Each row counts from the starting value, and the largest is kept rather than the sum: rows
    // that add 22 and 14 leave 22 more than at the start.
    buffer->wide_size = first_wide;
    binds_collect_row(sql, block_as<uint32_t>(row->elements), row->count, buffer, i);
    if (buffer->wide_size > largest_wide) largest_wide = buffer->wide_size;
  }
  buffer->wide_size = largest_wide;
  return static_cast<int32_t>(count);
}

}  // namespace zolk

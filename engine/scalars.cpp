// Making scalar values: integers, floats and strings.
#include "engine/scalars.h"

#include <cstring>

#include "engine/errors.h"

namespace zolk {

namespace {
// The longest string, in bytes.
constexpr uint64_t string_length_limit = 0x7FFFFF00u;
}  // namespace

value_handle integer_create(int32_t value) {
  value_handle h;
  reinterpret_cast<integer_cell*>(cell_alloc(value_kind::integer, &h, 0))->value = value;
  return h;
}

value_handle float_create(double value) {
  value_handle h;
  reinterpret_cast<float_cell*>(cell_alloc(value_kind::float_, &h, 0))->value = value;
  return h;
}

// The 64-bit sum keeps two large lengths from wrapping before the limit check, and the limit plus
// 12 still fits block_alloc's int32_t. Joining "ab" and "cde" gives length 5, a 17-byte text block
// and a capacity field of 13. A null pointer with length 0 is fine, since its copy is skipped.
value_handle string_create_joined(const char* a, uint32_t a_length, const char* b,
                                  uint32_t b_length) {
  uint64_t length = static_cast<uint64_t>(a_length) + b_length;
  if (length > string_length_limit) raise_out_of_memory();
  value_handle h;
  auto* s = reinterpret_cast<string_cell*>(cell_alloc(value_kind::string, &h, 0));
  void* block;
  s->text = block_alloc(static_cast<int32_t>(length + 12), &block);
  char* text = static_cast<char*>(block);
  if (a_length != 0) std::memcpy(text, a, a_length);
  if (b_length != 0) std::memcpy(text + a_length, b, b_length);
  text[length] = '\0';
  s->capacity = static_cast<uint32_t>(length + 8);
  s->length = static_cast<uint32_t>(length);
  return h;
}

value_handle string_create(const char* text, uint32_t length) {
  return string_create_joined(text, length, nullptr, 0);
}

// The capacity field does not tell the real room; block_room does, so the two must not be mixed
// up.
void string_append(value_handle s, const char* text, uint32_t length) {
  auto* cell = cell_as<string_cell>(s);
  uint64_t total = uint64_t{cell->length} + length;
  if (total > string_length_limit) raise_out_of_memory();
  char* base = block_as<char>(cell->text);
  if (total + 1 <= block_room(cell->text)) {
    // memmove, because text may point into this same block.
    std::memmove(base + cell->length, text, length);
  } else {
    // Doubling only wins above 12 bytes: a total of 10 asks for 22, a total of 100 for 200. After
    // the cap the room still covers total + 12, because total was checked against the limit.
    uint64_t room = total * 2 > total + 12 ? total * 2 : total + 12;
    if (room > string_length_limit + 12) room = string_length_limit + 12;
    void* block;
    block_handle fresh = block_alloc(static_cast<int32_t>(room), &block);
    char* moved = static_cast<char*>(block);
    std::memcpy(moved, base, cell->length);
    std::memcpy(moved + cell->length, text, length);  // the old block still holds `text`
    block_free(cell->text);
    cell->text = fresh;
    base = moved;
  }
  base[total] = '\0';
  cell->length = static_cast<uint32_t>(total);
  cell->capacity = static_cast<uint32_t>(total + 8);
}

// The pointer leads into the cell's own block, so a string_append that has to move the text leaves
// it dangling. Fetch it again after appending. Pass a null length when only the text is wanted.
const char* string_text(value_handle s, uint32_t* length) {
  auto* cell = cell_as<string_cell>(s);
  if (length != nullptr) *length = cell->length;
  return block_as<const char>(cell->text);
}

}  // namespace zolk

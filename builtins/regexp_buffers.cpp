// Subjects and text builders shared by the RegExp methods and the String
// methods with patterns.
#include "builtins/regexp_buffers.h"

#include <cstring>

#include "builtins/array_storage.h"
#include "engine/api.h"

namespace zolk {

// Turns byte text into framed UTF-16 and back, and fills result containers with retained values.
// The constructor puts a 0 on each side of the units, then points match_ at them or at a folded
// copy of the same length, so an index found in one fits the other. The put functions write at
// count without checking capacity, so callers must create each container large enough.
utf16_subject::utf16_subject(const char* text, uint32_t length, bool fold) {
  plain_.reserve(static_cast<int64_t>(length) + 2);
  char16_t* p = plain_.data();
  p[0] = 0;
  int32_t n = MultiToWide(text, static_cast<int32_t>(length), p + 1, static_cast<int32_t>(length) + 1);
  p[n + 1] = 0;
  length_ = n;
  match_ = p;
  if (!fold) return;
  folded_.reserve(static_cast<int64_t>(n) + 2);
  char16_t* f = folded_.data();
  // Runs over n + 2 units so that both framing zeros are copied too; 'b' (98) becomes 'B' (66).
  for (int32_t i = 0; i < n + 2; i++) {
    char16_t u = p[i];
    f[i] = (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 32) : u;
  }
  match_ = f;
}

void utf8_builder::append_units(const char16_t* units, int32_t count) {
  if (count <= 0) return;
  int64_t room = static_cast<int64_t>(count) * 3;
  bytes_.reserve(bytes_.size() + room + 1);
  int32_t n = wide_to_multi(units, count, bytes_.data() + bytes_.size(), static_cast<int32_t>(room));
  bytes_.set_size(bytes_.size() + n);
}

value_handle string_from_units(const char16_t* units, int32_t count) {
  utf8_builder text;
  text.append_units(units, count);
  return string_create(text.data(), text.length());
}

value_handle rx_array_new(uint32_t capacity) {
  array_cell* a;
  return array_new(0, capacity, &a);
}

void rx_array_put(value_handle array, value_handle v) {
  auto* a = cell_as<array_cell>(array);
  block_as<uint32_t>(a->elements)[a->count++] = value_retain(v);
}

value_handle rx_assoc_new(uint32_t capacity) {
  value_handle h;
  auto* a = reinterpret_cast<assoc_cell*>(cell_alloc(value_kind::assoc, &h, 0));
  void* block;
  a->pairs = block_alloc(static_cast<int32_t>(capacity * sizeof(value_pair)), &block);
  a->capacity = capacity;
  a->count = 0;
  return h;
}

void rx_assoc_put(value_handle assoc, uint32_t key, value_handle v) {
  auto* a = cell_as<assoc_cell>(assoc);
  block_as<value_pair>(a->pairs)[a->count++] = {key, value_retain(v)};
}

value_list::~value_list() {
  for (int32_t k = 0; k < items_.size(); k++) value_release(items_[k]);
}

value_handle value_list::take_array(uint32_t extra) {
  uint32_t n = static_cast<uint32_t>(items_.size());
  value_handle h = rx_array_new(n + extra);
  auto* a = cell_as<array_cell>(h);
  // The handles move without a new retain: the array takes over the references that add took, and
  // setting the size to 0 below keeps the destructor from releasing them.
  if (n > 0) std::memcpy(block_as<uint32_t>(a->elements), items_.data(), n * 4u);
  a->count = n;
  items_.set_size(0);
  return h;
}

}  // namespace zolk

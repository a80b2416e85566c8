// Storage shared by the Array and associative-array methods: room for
// growth, one-level element copies, position arguments and the
// growing text of join and toString.
//
// Growth: an Array's capacity field is what scripts can observe (an element
// stored at index count stays in the Array only while count + 1 is below
// it), so it follows container_room (value_store.h) when exceeded, while
// the element block itself grows geometrically: a block with room left is
// kept and only the field moves.
#pragma once

#include <cstdint>

#include "engine/api.h"
#include "engine/value_cells.h"

namespace zolk {

inline value_pair* assoc_pairs(const assoc_cell* a) { return block_as<value_pair>(a->pairs); }

// Makes room for `needed` elements: when needed exceeds the capacity, the
// capacity becomes container_room(needed) (raises 1400 when that cannot be
// had).
void array_reserve(array_cell* a, uint32_t needed);
void assoc_reserve(assoc_cell* a, uint32_t needed);

// The copy of one element that slice and copyWithin store: an Array,
// associative array or Hash becomes a new container of its kind (count 1,
// for the slot it goes to) sharing the same element handles, each retained;
// any other value is itself, retained.
value_handle array_copy_element(value_handle v);

// A position argument against count: an Integer (else 2500); a negative p
// becomes count + p or 0, a p past the last index becomes count.
uint32_t array_position(value_handle p, uint32_t count);

// The text of join and toString: a 12288-byte local buffer that moves to
// the heap, doubling, when it fills. Freed when it goes out of scope.
class array_text {
 public:
  array_text();
  ~array_text();
  array_text(const array_text&) = delete;
  array_text& operator=(const array_text&) = delete;

  void append(const char* text, uint32_t n);
  // The value's text form with quoting off (strings bare).
  void append_value(value_handle v);
  value_handle make_string() const;
  const char* data() const { return data_; }
  uint32_t length() const { return length_; }

 private:
  static constexpr uint32_t local_size = 12288;
  void reserve(uint32_t n);
  char* data_;
  uint32_t length_;
  uint32_t capacity_;
  uint32_t heap_;
  char local_[local_size];
};

// Handles kept alive while script code may change their container: each
// one retained when added and released when the list goes.
class held_handles {
 public:
  explicit held_handles(uint32_t n);
  ~held_handles();
  held_handles(const held_handles&) = delete;
  held_handles& operator=(const held_handles&) = delete;

  void add(value_handle h) { items_[count_++] = value_retain(h); }
  // Takes over a reference the caller held.
  void adopt(value_handle h) { items_[count_++] = h; }
  value_handle* items() { return items_; }
  uint32_t count() const { return count_; }

 private:
  static constexpr uint32_t inline_capacity = 64;
  value_handle* items_;
  uint32_t count_;
  value_handle inline_[inline_capacity];
};

void* scratch_alloc(uint64_t n, uint64_t size);

// A heap array of n items of T for a method's working data (raises 1400
// when memory runs out), freed when it goes out of scope.
template <typename T>
class scratch_array {
 public:
  explicit scratch_array(uint64_t n) : items_(static_cast<T*>(scratch_alloc(n, sizeof(T)))) {}
  ~scratch_array() { heap_free(items_); }
  scratch_array(const scratch_array&) = delete;
  scratch_array& operator=(const scratch_array&) = delete;

  T* get() { return items_; }
  T& operator[](uint64_t i) { return items_[i]; }

 private:
  T* items_;
};

}  // namespace zolk

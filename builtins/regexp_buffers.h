// Working storage of the RegExp library: growable arrays that start inline
// and move to the heap, and the framed UTF-16 subject of a match.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/api.h"

namespace zolk {

// A growable array of trivially copyable T: Inline elements in the object,
// then a heap block that doubles. Freed when the object goes (also when an
// error unwinds through its owner).
template <typename T, int32_t Inline>
class work_array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  work_array() = default;
  ~work_array() {
    if (data_ != inline_) heap_free(data_);
  }
  work_array(const work_array&) = delete;
  work_array& operator=(const work_array&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  int32_t size() const { return size_; }
  void set_size(int32_t n) { size_ = n; }

  // Room for at least need elements in all.
  void reserve(int64_t need) {
    if (need <= capacity_) return;
    int64_t capacity = capacity_;
    while (capacity < need) capacity *= 2;
    if (capacity * static_cast<int64_t>(sizeof(T)) > 0x7FFFFFFF) raise_out_of_memory();
    T* fresh = static_cast<T*>(heap_alloc(static_cast<size_t>(capacity) * sizeof(T)));
    if (size_ > 0) std::memcpy(static_cast<void*>(fresh), data_, static_cast<size_t>(size_) * sizeof(T));
    if (data_ != inline_) heap_free(data_);
    data_ = fresh;
    capacity_ = static_cast<int32_t>(capacity);
  }
  void push(const T& v) {
    reserve(static_cast<int64_t>(size_) + 1);
    data_[size_++] = v;
  }
  void append(const T* v, int32_t n) {
    reserve(static_cast<int64_t>(size_) + n);
    if (n > 0) std::memcpy(static_cast<void*>(data_ + size_), v, static_cast<size_t>(n) * sizeof(T));
    size_ += n;
  }

 private:
  T inline_[Inline];
  T* data_ = inline_;
  int32_t capacity_ = Inline;
  int32_t size_ = 0;
};

// A text converted to UTF-16 with one 0 unit before and after it, and with
// flag i a second copy with a-z folded to A-Z for matching. Pieces of
// results are always taken from the unfolded units.
class utf16_subject {
 public:
  // Raises what MultiToWide raises for a text it cannot convert.
  utf16_subject(const char* text, uint32_t length, bool fold);
  utf16_subject(const utf16_subject&) = delete;
  utf16_subject& operator=(const utf16_subject&) = delete;

  const char16_t* units() const { return plain_.data() + 1; }   // unfolded
  const char16_t* matched() const { return match_ + 1; }        // what the matcher reads
  int32_t length() const { return length_; }

 private:
  work_array<char16_t, 1024> plain_;
  work_array<char16_t, 1> folded_;
  const char16_t* match_;
  int32_t length_;
};

// A UTF-8 text built piece by piece: inline storage, then a doubling heap
// block; kept NUL-terminated.
class utf8_builder {
 public:
  void append(const char* text, uint32_t n) {
    bytes_.reserve(static_cast<int64_t>(bytes_.size()) + n + 1);
    bytes_.append(text, static_cast<int32_t>(n));
    bytes_[bytes_.size()] = '\0';
  }
  // UTF-16 units as UTF-8 (at most 3 bytes a unit).
  void append_units(const char16_t* units, int32_t count);
  const char* data() const { return bytes_.data(); }
  uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
  void clear() { bytes_.set_size(0); }

 private:
  work_array<char, 4096> bytes_;
};

// A new String of UTF-16 units converted to UTF-8.
value_handle string_from_units(const char16_t* units, int32_t count);

// Result containers: a new Array or associative array (a temporary) with
// room for capacity entries, and appending within that room (the value is
// retained).
value_handle rx_array_new(uint32_t capacity);
void rx_array_put(value_handle array, value_handle v);
value_handle rx_assoc_new(uint32_t capacity);
void rx_assoc_put(value_handle assoc, uint32_t key, value_handle v);

// Values collected for a result Array: each held from when it is added, so
// an error on the way releases them; take_array hands them to a new Array.
class value_list {
 public:
  value_list() = default;
  ~value_list();
  value_list(const value_list&) = delete;
  value_list& operator=(const value_list&) = delete;
  void add(value_handle v) { items_.push(value_retain(v)); }
  int32_t size() const { return items_.size(); }
  // A new Array of capacity size + extra holding the items.
  value_handle take_array(uint32_t extra);

 private:
  work_array<value_handle, 32> items_;
};

}  // namespace zolk

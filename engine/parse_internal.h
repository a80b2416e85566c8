// Helpers shared by the parser's own files: character classes, the nesting
// guard, reading the list inside a bracket pair, and lists that start on the
// stack and grow onto the heap.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/number_text.h"
#include "engine/parser.h"
#include "engine/value_cells.h"
#include "engine/value_store.h"

namespace zolk {

inline bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// A name atom as an expression item: kind 0 with no flag bits.
inline bool is_plain_name(value_handle h) { return (h >> 24) == 0; }

// The word at text equals `word` and is not followed by a name character.
bool word_at(const char* text, const char* word);

// One level of nesting for the guard's lifetime: PARSE 1166 beyond
// parse_nesting_limit.
class nest_guard {
 public:
  nest_guard();
  ~nest_guard() { --g_parser.depth; }
  nest_guard(const nest_guard&) = delete;
  nest_guard& operator=(const nest_guard&) = delete;
};

// Restores g_parser.statement_start when a statement has been read.
class statement_start_scope {
 public:
  explicit statement_start_scope(char* start) : saved_(g_parser.statement_start) {
    g_parser.statement_start = start;
  }
  ~statement_start_scope() { g_parser.statement_start = saved_; }
  statement_start_scope(const statement_start_scope&) = delete;
  statement_start_scope& operator=(const statement_start_scope&) = delete;

 private:
  const char* saved_;
};

// The statement start as an excerpt source (never null).
const char* statement_excerpt_source();

// text is just after the opening bracket. Finds the matching closing one
// (PARSE 1130), reads the list inside with the closing bracket replaced by a
// NUL (PARSE 1135 when text is left unread), puts the bracket back and
// returns the text after it.
char* read_bracket_list(char* text, char open, char close, value_handle* items, uint32_t max,
                        uint32_t* count, int retain);

// PARSE 1130 for a list whose brackets are missing: text is where the list
// begins (just after the opening bracket, or where that bracket should stand).
[[noreturn]] void raise_unclosed_list(char open, char close, const char* text);

// A block of n + 1 u32: the count n, then the n handles.
block_handle argument_block_create(const value_handle* items, uint32_t n);

// Storage that starts on the stack and moves to the heap when it overflows.
template <typename T, uint32_t stack_count>
class growing_list {
 public:
  growing_list() : data_(stack_), capacity_(stack_count), count_(0) {}
  ~growing_list() {
    if (data_ != stack_) heap_free(data_);
  }
  growing_list(const growing_list&) = delete;
  growing_list& operator=(const growing_list&) = delete;

  void push(const T& item) {
    if (count_ == capacity_) grow();
    data_[count_++] = item;
  }
  const T* data() const { return data_; }
  uint32_t count() const { return count_; }

 private:
  // Doubling keeps a long literal linear to read.
  void grow() {
    uint32_t capacity = capacity_ * 2;
    T* fresh = static_cast<T*>(heap_alloc(static_cast<size_t>(capacity) * sizeof(T)));
    std::memcpy(fresh, data_, static_cast<size_t>(count_) * sizeof(T));
    if (data_ != stack_) heap_free(data_);
    data_ = fresh;
    capacity_ = capacity;
  }

  T stack_[stack_count];
  T* data_;
  uint32_t capacity_;
  uint32_t count_;
};

}  // namespace zolk

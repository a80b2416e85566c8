// Texts that built-in handlers read and build: a value's text form held for
// the length of a call, and room for a text being assembled.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// A value's text: a String's own text (not copied), any other value's
// stringify_value text, freed with the holder.
class value_text {
 public:
  explicit value_text(value_handle value);
  ~value_text();
  value_text(const value_text&) = delete;
  value_text& operator=(const value_text&) = delete;

  const char* text() const { return text_; }
  uint32_t length() const { return length_; }

 private:
  char buffer_[256];
  char* text_;
  uint32_t length_;
  uint32_t heap_;
};

// Room for a text of known size: a 4096-byte local buffer, or the heap for
// longer texts (1400 for sizes no String can hold).
class text_room {
 public:
  explicit text_room(uint64_t bytes);
  ~text_room();
  text_room(const text_room&) = delete;
  text_room& operator=(const text_room&) = delete;

  char* data() { return data_; }

 private:
  char local_[4096];
  char* data_;
};

// The longest text a String can hold.
constexpr uint64_t string_length_limit = 0x7FFFFF00u;

}  // namespace zolk

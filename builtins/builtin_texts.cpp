// Value texts and text rooms for the built-in handlers.
#include "builtins/builtin_texts.h"

#include "engine/api.h"

namespace zolk {

value_text::value_text(value_handle value) : text_(buffer_), length_(0), heap_(0) {
  if (kind_of(value) == value_kind::string) {
    // The text stays inside the String's cell, so the value must outlive this holder. heap_
    // remains 0 and the destructor frees nothing.
    text_ = const_cast<char*>(string_text(value, &length_));
    return;
  }
  uint32_t capacity = sizeof buffer_;
  text_ = stringify_value(value, &length_, buffer_, &capacity, &heap_);
}

value_text::~value_text() {
  if (heap_) heap_free(text_);
}

text_room::text_room(uint64_t bytes) : data_(local_) {
  if (bytes > string_length_limit) raise_out_of_memory();
  // Exactly 4096 bytes still fit locally; a terminator, if wanted, must be counted in bytes.
  if (bytes > sizeof local_) data_ = static_cast<char*>(heap_alloc(bytes));
}

text_room::~text_room() {
  if (data_ != local_) heap_free(data_);
}

}  // namespace zolk

// Percent decoding and encoding of String texts for the URI functions.
#include "builtins/uri_coding.h"

#include <cstring>

#include "builtins/builtin_texts.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "host/reply_encoding.h"
#include "host/request_decoding.h"

namespace zolk {

namespace {

// Byte offsets of the escapes to write: 2048 in place, then on the heap,
// growing by 2048.
class offset_list {
 public:
  offset_list() : items_(inline_), count_(0), capacity_(step) {}
  ~offset_list() {
    if (items_ != inline_) heap_free(items_);
  }
  offset_list(const offset_list&) = delete;
  offset_list& operator=(const offset_list&) = delete;

  void push(uint32_t offset) {
    if (count_ == capacity_) grow();
    items_[count_++] = offset;
  }
  uint32_t count() const { return count_; }
  const uint32_t* items() const { return items_; }

 private:
  static constexpr uint32_t step = 2048;
  void grow() {
    auto* fresh = static_cast<uint32_t*>(heap_alloc((size_t{capacity_} + step) * sizeof(uint32_t)));
    std::memcpy(fresh, items_, count_ * sizeof(uint32_t));
    if (items_ != inline_) heap_free(items_);
    items_ = fresh;
    capacity_ += step;
  }
  uint32_t inline_[step];
  uint32_t* items_;
  uint32_t count_;
  uint32_t capacity_;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_ascii_alphanumeric(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Records the escapes of text that decode to a byte outside keep (and not 0).
void find_escapes(const char* text, uint32_t length, const char* keep, offset_list& offsets) {
  const void* found = std::memchr(text, '%', length);
  while (found != nullptr) {
    auto p = static_cast<uint32_t>(static_cast<const char*>(found) - text);
    if (p + 2 >= length) return;
    int high = hex_digit(text[p + 1]);
    int low = hex_digit(text[p + 2]);
    if (high < 0 || low < 0) raise_eval_error(1510, "デコード文字不正");
    char byte = static_cast<char>(high << 4 | low);
    if (byte != '\0' && std::strchr(keep, byte) == nullptr) offsets.push(p);
    found = std::memchr(text + p + 3, '%', length - p - 3);
  }
}

}  // namespace

value_handle uri_decode(op_node* node, const char* keep) {
  value_handle v = eval_value(node_operand(node, 0));
  value_hold argument(v);
  if (kind_of(v) != value_kind::string) raise_eval_error(2340, "引数不正(非文字列)");
  uint32_t length;
  const char* text = string_text(v, &length);
  offset_list offsets;
  find_escapes(text, length, keep, offsets);
  if (offsets.count() == 0) {
    argument.give_back();
    return v;
  }
  uint32_t decoded_length = length - 2 * offsets.count();
  text_room room(uint64_t{decoded_length} + 1);
  uri_decode_strict(text, length, offsets.count(), offsets.items(), room.data(), keep);
  return string_create(room.data(), decoded_length);
}

value_handle uri_encode(op_node* node, const char* unreserved) {
  value_handle v = eval_value(node_operand(node, 0));
  value_hold argument(v);
  if (kind_of(v) != value_kind::string) raise_eval_error(2345, "引数不正(非文字列)");
  uint32_t length;
  const char* text = string_text(v, &length);
  offset_list offsets;
  for (uint32_t i = 0; i < length; i++) {
    auto c = static_cast<uint8_t>(text[i]);
    if (is_ascii_alphanumeric(c)) continue;
    if (c == 0 || c >= 128 || std::strchr(unreserved, c) == nullptr) offsets.push(i);
  }
  if (offsets.count() == 0) {
    argument.give_back();
    return v;
  }
  uint64_t encoded_length = uint64_t{length} + 2ull * offsets.count();
  text_room room(encoded_length + 1);
  percent_encode_into(text, length, offsets.count(), offsets.items(), room.data(), 0,
                      static_cast<uint32_t>(encoded_length + 1));
  return string_create(room.data(), static_cast<uint32_t>(encoded_length));
}

namespace ops {

value_handle op_decodeURI(op_node* node) { return uri_decode(node, ";,/?:@&=+$#"); }
value_handle op_decodeURIComponent(op_node* node) { return uri_decode(node, ""); }
value_handle op_encodeURI(op_node* node) { return uri_encode(node, ";,/?:@&=+$-_.!~*'()#"); }
value_handle op_encodeURIComponent(op_node* node) { return uri_encode(node, "-_.!~*'()"); }

}  // namespace ops

}  // namespace zolk

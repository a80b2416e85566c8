// Percent decoding and encoding of String texts for the URI functions.
#include "builtins/uri_coding.h"

#include <cstring>

#include "builtins/builtin_texts.h"
#include "engine/api.h"
#include "wire/percent_coding.h"

namespace zolk {

namespace {

// Rewrites a String operand in two passes: the first collects the offsets of the bytes to change,
// the second fills a buffer sized from their count. Both directions evaluate the operand, check
// its kind and return it as it is when no offset was collected. The ops differ only in the
// characters they pass as exceptions.
bool is_ascii_alphanumeric(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

value_handle uri_decode(op_node* node, const char* keep) {
  value_handle v = eval_value(node_operand(node, 0));
  value_hold argument(v);
  if (kind_of(v) != value_kind::string) raise_eval_error(2340, "引数不正(非文字列)");
  uint32_t length;
  const char* text = string_text(v, &length);
  percent_escape_list offsets;
  percent_escapes_find(text, length, keep, offsets);
  if (offsets.count() == 0) {
    argument.give_back();
    return v;
  }
  // Each escape shrinks from three bytes to one: "a%20b" has 5 bytes and one escape, so 3 remain.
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
  percent_escape_list offsets;
  for (uint32_t i = 0; i < length; i++) {
    auto c = static_cast<uint8_t>(text[i]);
    if (is_ascii_alphanumeric(c)) continue;
    // Byte 0 needs its own test, because strchr would find the terminator of unreserved and let it
    // through.
    if (c == 0 || c >= 128 || std::strchr(unreserved, c) == nullptr) offsets.push(i);
  }
  if (offsets.count() == 0) {
    argument.give_back();
    return v;
  }
  // Each escaped byte grows by two: "a b" has 3 bytes and becomes the 5 of "a%20b".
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

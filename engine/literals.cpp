// The literal readers: strings and templates, array literals and
// object literals with their key/value items.
#include <cstring>

#include "engine/errors.h"
#include "engine/names.h"
#include "engine/parse_internal.h"
#include "engine/reducer.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "engine/tokenizer.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Keeps the parser's line number in step with line feeds consumed inside a literal. line_start is
// set to the line feed itself, not to the character after it.
void count_line(const char* line_feed) {
  ++g_errors.parse_line;
  g_parser.line_start = line_feed;
}

// ---- strings ----

class literal_bytes {
 public:
  // Bytes gather in the 4096-byte stack_ first, so a literal that fits makes no heap allocation
  // here.
  literal_bytes() : data_(stack_), capacity_(sizeof stack_), length_(0) {}
  ~literal_bytes() {
    if (data_ != stack_) heap_free(data_);
  }
  // data_ may point into the object's own stack_, or at a heap block the destructor frees, so a
  // memberwise copy would share or free the wrong storage.
  literal_bytes(const literal_bytes&) = delete;
  literal_bytes& operator=(const literal_bytes&) = delete;

  void put(char c) {
    if (length_ == capacity_) grow();
    data_[length_++] = c;
  }
  const char* data() const { return data_; }
  uint32_t length() const { return length_; }

 private:
  // Doubles the room, 4096 to 8192 on the first call. The old bytes are copied before their block
  // is freed, and stack_ is never passed to heap_free.
  void grow() {
    uint32_t capacity = capacity_ * 2;
    char* fresh = static_cast<char*>(heap_alloc(capacity));
    std::memcpy(fresh, data_, length_);
    if (data_ != stack_) heap_free(data_);
    data_ = fresh;
    capacity_ = capacity;
  }

  char stack_[4096];
  char* data_;
  uint32_t capacity_;
  uint32_t length_;
};

[[noreturn]] void raise_bad_string() { raise_parse_error(1010, "JSON文字列不正"); }

char escaped_byte(char c) {
  switch (c) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return c;
  }
}

// ---- array and object literals ----

[[noreturn]] void raise_bad_array(const char* text) {
  raise_parse_error(1070, "JSON文字列フォーマット不正 '%s'", text_snippet(text, 120));
}

[[noreturn]] void raise_bad_item(const char* item) {
  raise_parse_error(1140, "文字列のフォーマット不正 '%s'", text_snippet(item, 120));
}

// The key token of an object item, read into arrays of its own so that they
// are off the stack while the value is read.
__attribute__((noinline)) char* read_key_token(char* text, char* item, name_atom* key) {
  token_arrays t;
  token_arrays_init(&t);
  char* p = parse_next_token(text, &t);
  // A key is exactly one operand token, either a string or a plain name; an operator or anything
  // else is rejected.
  if (t.count != 1 || !token_is_operand(&t, 0)) raise_bad_item(item);
  value_handle v = t.values[0];
  if (kind_of(v) == value_kind::string) {
    uint32_t length;
    const char* bytes = string_text(v, &length);
    *key = atom_intern_text(bytes, length);
    // Interning copies the bytes into the name table, so the string is needed no longer than this.
    value_discard(v);
  } else if (is_plain_name(v)) {
    *key = v;
  } else {
    raise_bad_item(item);
  }
  return p;
}

// Copies the handles without retaining them, so the hold taken on each element while reading
// passes to the array. Slots from n up to the capacity are zeroed.
value_handle array_create(const value_handle* elements, uint32_t n) {
  array_cell* a;
  uint32_t capacity = static_cast<uint32_t>(container_room(n));
  value_handle h = array_new(n, capacity, &a);
  auto* slots = block_as<uint32_t>(a->elements);
  if (n != 0) std::memcpy(slots, elements, n * 4);
  std::memset(slots + n, 0, (capacity - n) * 4);
  return h;
}

}  // namespace

// Starts just after the opening quote and returns the position just after the closing one.
char* parse_string_literal(char* text, char quote, value_handle* out) {
  literal_bytes bytes;
  char* p = text;
  for (;;) {
    char c = *p;
    if (c == '\0') raise_bad_string();
    if (c == quote) break;
    if (c == '\\') {
      char next = p[1];
      // Without this test the step of two below would pass the terminating NUL.
      if (next == '\0') raise_bad_string();
      if (next == '\n') count_line(p + 1);
      if (quote != '`') {
        bytes.put(escaped_byte(next));
      } else {
        // A template keeps its escapes undecoded: \n stays a backslash and an n, and only \` loses
        // its backslash.
        if (next != '`') bytes.put('\\');
        bytes.put(next);
      }
      p += 2;
      continue;
    }
    if (c == '\n') count_line(p);
    // A raw carriage return is dropped, so a CR LF line end is stored as a single line feed.
    if (c != '\r') bytes.put(c);
    ++p;
  }
  value_handle h = string_create(bytes.data(), bytes.length());
  if (quote == '`') cell_as<string_cell>(h)->flags = string_flag_template;
  *out = h;
  return p + 1;
}

// Reads one expression up to a comma or the NUL that the literal parsers write over their closing
// bracket, and steps past the comma. An empty expression gives count 0, which callers reject:
// [1,,2] fails, while [1,] passes because the array loop ends before reading another element.
char* parse_element_expr(char* text, value_handle* values, uint32_t* count) {
  nest_guard guard;
  token_arrays t;
  token_arrays_init(&t);
  char* p = skip_blanks(text);
  while (*p != '\0' && *p != ',') {
    if (*p == ';') raise_parse_error(1055, "JSON文字列不正 ';'");
    p = skip_blanks(parse_next_token(p, &t));
    if (t.count >= token_limit) {
      raise_parse_error(1060, "JSON文字列の演算子不正 '%s'", text_snippet(text, 120));
    }
  }
  if (*p == ',') ++p;
  *count = 0;
  if (t.count == 0) return p;
  uint8_t last = t.codes[t.count - 1];
  // An operator at the end lacks its right operand, except postfix ++ and --, whose operand
  // precedes them.
  bool bad_end = last >= code_operator_min && last != op_post_increment && last != op_post_decrement;
  if (bad_end || reduce_marked_levels(&t) != 0) {
    raise_parse_error(1065, "JSON文字列フォーマット不正 '%s'", text_snippet(text, 120));
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < t.count; i++) {
    if (token_has_value(&t, i)) {
      // Values beyond the limit are counted but not stored, so the array stays in bounds and the
      // caller still sees that n is not 1. Each stored value carries a hold that the caller takes
      // over.
      if (n < element_value_limit) values[n] = value_retain(t.values[i]);
      ++n;
    } else if (t.codes[i] != code_operand) {
      raise_parse_error(1065, "JSON文字列フォーマット不正 '%s'", text_snippet(text, 120));
    }
  }
  *count = n;
  return p;
}

// Ends the text at the matching bracket for the duration of the loop, so the source must be
// writable. A nested literal puts its own bracket back before the outer loop continues.
char* parse_array_literal(char* text, value_handle* out) {
  char* close = const_cast<char*>(find_closing(text, ']', '['));
  if (close == nullptr) raise_bad_array(text);
  *close = '\0';
  growing_list<value_handle, 256> elements;
  for (char* p = skip_blanks(text); *p != '\0'; p = skip_blanks(p)) {
    value_handle values[element_value_limit];
    uint32_t n;
    p = parse_element_expr(p, values, &n);
    if (n != 1) raise_bad_array(text);
    elements.push(values[0]);
  }
  *close = ']';
  *out = array_create(elements.data(), elements.count());
  return close + 1;
}

char* parse_key_value(char* text, name_atom* key, value_handle* value) {
  char* p = skip_blanks(read_key_token(text, text, key));
  if (*p != ':') raise_bad_item(text);
  value_handle values[element_value_limit];
  uint32_t n;
  p = parse_element_expr(p + 1, values, &n);
  // A missing value, as in {a:}, gives n = 0 and is an error.
  if (n != 1) raise_bad_item(text);
  *value = values[0];
  return p;
}

char* parse_object_literal(char* text, value_handle* out) {
  char* close = const_cast<char*>(find_closing(text, '}', '{'));
  if (close == nullptr) {
    raise_parse_error(1142, "JSON文字列のフォーマット不正 '%s'", text_snippet(text, 120));
  }
  *close = '\0';
  growing_list<value_pair, 128> pairs;
  for (char* p = skip_blanks(text); *p != '\0'; p = skip_blanks(p)) {
    // Tested before the next pair is read, so exactly object_pair_limit pairs are still accepted.
    if (pairs.count() == object_pair_limit) {
      raise_parse_error(1144, "JSONの項目が多すぎます '%s'", text_snippet(text, 120));
    }
    value_pair pair;
    p = parse_key_value(p, &pair.key, &pair.value);
    pairs.push(pair);
  }
  *close = '}';
  // Repeated keys are not looked for while reading; the pairs reach hash_create in source order.
  value_handle h = hash_create(pairs.data(), static_cast<int32_t>(pairs.count()));
  // hash_create holds each value; the hold taken while reading is handed over.
  for (uint32_t i = 0; i < pairs.count(); i++) value_unretain(pairs.data()[i].value);
  *out = h;
  return close + 1;
}

}  // namespace zolk

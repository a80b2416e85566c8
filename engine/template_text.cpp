// Template strings: a backtick text whose ${...} parts are evaluated each
// time the literal is evaluated.
#include <cstring>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/parser.h"
#include "engine/scalars.h"
#include "engine/stringify.h"

namespace zolk {

namespace {

// Both the size of the stack buffer and the extra room added at each move to the heap.
constexpr uint32_t output_inline = 4096;
// Counts the closing NUL, so an expression may have at most 511 bytes.
constexpr uint32_t expression_limit = 512;
constexpr int32_t statement_room = 256;

// The output text: a stack buffer until it outgrows it.
struct template_output {
  char inline_storage[output_inline];
  char* data = inline_storage;
  uint32_t length = 0;
  uint32_t capacity = output_inline;
  uint32_t heap = 0;

  template_output() = default;
  // Not copyable: data may point into this object's own inline_storage, and two owners would free
  // the same heap block.
  template_output(const template_output&) = delete;
  template_output& operator=(const template_output&) = delete;
  ~template_output() {
    if (heap) heap_free(data);
  }

  void copy(const char* text, uint32_t n) {
    // With length 4000 and 200 more bytes, 4201 reaches 4096, so the text moves to 4096 + 4096 +
    // 200 = 8392 bytes. No NUL is written here; length alone marks the end.
    if (static_cast<uint64_t>(length) + n + 1 >= capacity) {
      uint64_t fresh_capacity = static_cast<uint64_t>(capacity) + output_inline + n;
      if (fresh_capacity > 0x7FFFFFFFu) raise_out_of_memory();
      auto* fresh = static_cast<char*>(heap_alloc(fresh_capacity));
      std::memcpy(fresh, data, length);
      if (heap) heap_free(data);
      data = fresh;
      capacity = static_cast<uint32_t>(fresh_capacity);
      heap = 1;
    }
    std::memcpy(data + length, text, n);
    length += n;
  }
  // stringify_append may free the old heap block, so its result must replace data. If it raises,
  // the fields stay as they were and the destructor still frees the right block.
  void append_value(value_handle v) { data = stringify_append(v, &length, data, &capacity, &heap, 0); }
};

// The statements of one expression, released however the evaluation ends.
struct parsed_expression {
  uint32_t storage[statement_room];
  statement_list list;
  parsed_expression() { statement_list_init(&list, storage, statement_room); }
  parsed_expression(const parsed_expression&) = delete;
  parsed_expression& operator=(const parsed_expression&) = delete;
  ~parsed_expression() { statement_list_release(&list); }
};

// An odd run escapes the character at at: \${ is escaped, \\${ is not, since its backslashes pair
// up. The count stops at the start of the text.
bool odd_backslashes_before(const char* text, uint32_t at) {
  uint32_t n = 0;
  while (n < at && text[at - 1 - n] == '\\') n++;
  return (n & 1) != 0;
}

// Evaluates the expression text and appends the text of its last value.
void append_expression(template_output& out, const char* text, uint32_t length) {
  // The parser needs writable, NUL-terminated text, so it gets a copy; the caller has checked that
  // length is below expression_limit.
  char copy[expression_limit];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  parsed_expression parsed;
  parse_run_time_text(copy, &parsed.list);
  value_handle result = h_no_value;
  for (int32_t i = 0; i < parsed.list.count; i++) {
    // Every statement is evaluated, but only the last value is written: ${a; b} gives the text of
    // b.
    if (result != h_no_value) value_discard(result);
    result = eval_value(parsed.list.items[i]);
  }
  // Without any statement the expression adds nothing to the output.
  if (result == h_no_value) return;
  out.append_value(result);
  value_discard(result);
}

}  // namespace

value_handle eval_template_string(value_handle string) {
  template_output out;
  uint32_t length;
  string_text(string, &length);
  uint32_t done = 0;  // bytes of the text handled so far
  for (;;) {
    // The text is read anew after every evaluation; its block never moves.
    const char* text = string_text(string, nullptr);
    const char* found = nullptr;
    for (uint32_t i = done; i + 1 < length; i++)
      if (text[i] == '$' && text[i + 1] == '{') {
        found = text + i;
        break;
      }
    if (found == nullptr) break;
    uint32_t start = static_cast<uint32_t>(found - text);
    // An escaped ${ is copied as plain text, its backslash included, and the search goes on behind
    // it: in a\${b the first 4 bytes are copied and done becomes 4.
    if (odd_backslashes_before(text, start)) {
      out.copy(text + done, start + 2 - done);
      done = start + 2;
      continue;
    }
    // The first '}' ends the expression, even one inside a quoted string or a nested block.
    uint32_t close = start + 2;
    while (close < length && text[close] != '}') close++;
    if (close >= length || odd_backslashes_before(text, close))
      raise_eval_error(2010, "フォーマット不正 ${ ... }");
    out.copy(text + done, start - done);
    // In x${1+2}y start is 1 and close is 6, which leaves 3 bytes for 1+2.
    uint32_t expression_length = close - start - 2;
    if (expression_length >= expression_limit)
      raise_eval_error(2005, "バッファーのオーバーフロー ${...}");
    append_expression(out, text + start + 2, expression_length);
    done = close + 1;
  }
  // The rest after the last expression, or the whole text when it has none.
  out.copy(string_text(string, nullptr) + done, length - done);
  return string_create(out.data, out.length);
}

}  // namespace zolk

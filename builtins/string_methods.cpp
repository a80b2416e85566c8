// String methods without patterns, over UTF-8 texts counted in characters.
#include "builtins/string_methods.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "builtins/builtin_texts.h"
#include "engine/api.h"

namespace zolk {

namespace {

const char* text_of(const string_cell* s) { return block_as<const char>(s->text); }

// L: the receiver's length in characters.
int64_t char_length(const string_cell* s) { return utf8_count_chars(text_of(s), s->length); }

// More characters than any text holds: a walk this far stops at the end.
constexpr int64_t to_the_end = int64_t{1} << 40;

bool is_integer(value_handle h) { return kind_of(h) == value_kind::integer; }

// The Integer argument, 0 for any other kind.
int64_t integer_or_zero(value_handle h) { return is_integer(h) ? integer_value(h) : 0; }

int64_t non_negative(int64_t v) { return v < 0 ? 0 : v; }

// An Integer, or a Float's floor; false for other kinds. A floor beyond any
// text's length is held at to_the_end (or its negative, NaN included), which
// keeps its meaning for a position or a count.
bool number_floor(value_handle h, int64_t* out) {
  if (is_integer(h)) {
    *out = integer_value(h);
    return true;
  }
  if (kind_of(h) != value_kind::float_) return false;
  double d = std::floor(float_value(h));
  constexpr auto reach = static_cast<double>(to_the_end);
  *out = d >= reach ? to_the_end : d > -reach ? static_cast<int64_t>(d) : -to_the_end;
  return true;
}

// A position argument of includes and startsWith: negative counts as 0.
int64_t position_argument(value_handle h, uint32_t code) {
  int64_t v;
  if (!number_floor(h, &v)) raise_eval_error(code, "引数不正(非数値)");
  return non_negative(v);
}

const char* string_argument(value_handle h, uint32_t code) {
  if (kind_of(h) != value_kind::string) raise_eval_error(code, "引数不正(非文字列)");
  return string_text(h, nullptr);
}

value_handle empty_string() { return string_create("", 0); }

// The text from character n on (the end when the text is shorter); *reached
// gets min(n, L). Walks stop at the text's end, so callers need not know L.
const char* from_char(const string_cell* s, int64_t n, int64_t* reached = nullptr) {
  return utf8_skip_chars_within(text_of(s), s->length, n, reached);
}

// The position n characters on from p, within the receiver's text.
const char* chars_on(const string_cell* s, const char* p, int64_t n, int64_t* reached = nullptr) {
  auto rest = s->length - static_cast<uint32_t>(p - text_of(s));
  return utf8_skip_chars_within(p, rest, n, reached);
}

// A new String of the characters from start up to end (0 <= start), those
// past the text's end left out; empty when end <= start.
value_handle char_range(const string_cell* s, int64_t start, int64_t end) {
  if (end <= start) return empty_string();
  const char* p = from_char(s, start);
  const char* q = chars_on(s, p, end - start);
  return string_create(p, static_cast<uint32_t>(q - p));
}

value_handle index_result(int64_t i) { return integer_create(static_cast<int32_t>(i)); }

// The ASCII letters from..from+25 shifted by delta in a copy of the text.
value_handle case_copy(const string_cell* s, char from, int delta) {
  value_handle h = string_create(text_of(s), s->length);
  auto* text = const_cast<char*>(string_text(h, nullptr));
  for (uint32_t i = 0; i < s->length; i++) {
    if (static_cast<unsigned char>(text[i] - from) < 26)
      text[i] = static_cast<char>(text[i] + delta);
  }
  return h;
}

// Writes copies of the piece at out, doubling what is written each time.
uint64_t write_copies(char* out, const char* piece, uint32_t piece_bytes, uint64_t copies) {
  uint64_t total = piece_bytes * copies;
  if (total == 0) return 0;
  std::memcpy(out, piece, piece_bytes);
  for (uint64_t done = piece_bytes; done < total;) {
    uint64_t n = done < total - done ? done : total - done;
    std::memcpy(out + done, out, n);
    done += n;
  }
  return total;
}

// Writes the fill of m characters from pad (pad_chars characters in
// pad_bytes bytes) at out: whole copies, then leading characters of pad.
// Returns the bytes written.
uint64_t write_fill(char* out, const char* pad, uint32_t pad_bytes, int64_t pad_chars,
                    int64_t m) {
  uint64_t n = write_copies(out, pad, pad_bytes, static_cast<uint64_t>(m / pad_chars));
  const char* rest_end = utf8_skip_chars_within(pad, pad_bytes, m % pad_chars, nullptr);
  auto rest = static_cast<uint32_t>(rest_end - pad);
  std::memcpy(out + n, pad, rest);
  return n + rest;
}

// padEnd and padStart: length, pad and their error codes.
value_handle pad_with(string_cell* s, const value_handle* args, int32_t count, bool at_end,
                      uint32_t length_code, uint32_t pad_code) {
  if (!is_integer(args[0])) raise_eval_error(length_code, "引数不正(非整数)");
  const char* pad = count == 2 ? string_argument(args[1], pad_code) : "";
  auto pad_bytes = static_cast<uint32_t>(std::strlen(pad));
  int64_t pad_chars = utf8_count_chars(pad, static_cast<int32_t>(pad_bytes));
  const char* whole_chars_end = utf8_skip_chars_within(pad, pad_bytes, pad_chars, nullptr);
  pad_bytes = static_cast<uint32_t>(whole_chars_end - pad);
  if (pad_chars == 0) {  // empty, or a lone cut-short sequence: a space
    pad = " ";
    pad_bytes = 1;
    pad_chars = 1;
  }
  int64_t m = integer_value(args[0]) - char_length(s);
  if (m <= 0) return get_self_16(s);
  uint64_t fill_bytes = static_cast<uint64_t>(m / pad_chars) * pad_bytes + pad_bytes;
  text_room room(s->length + fill_bytes);
  char* out = room.data();
  uint64_t n = 0;
  if (at_end) {
    std::memcpy(out, text_of(s), s->length);
    n = s->length + write_fill(out + s->length, pad, pad_bytes, pad_chars, m);
  } else {
    n = write_fill(out, pad, pad_bytes, pad_chars, m);
    std::memcpy(out + n, text_of(s), s->length);
    n += s->length;
  }
  return string_create(out, static_cast<uint32_t>(n));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Frees a text that stringify_append moved to the heap, also on an error.
struct appended_text {
  char* text;
  uint32_t heap;
  ~appended_text() {
    if (heap) heap_free(text);
  }
};

}  // namespace

const char* string_char_ptr(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t index = count >= 1 ? integer_or_zero(args[0]) : 0;
  if (index < 0) return nullptr;
  int64_t skipped;
  const char* p = utf8_skip_chars_within(text_of(receiver), receiver->length, index, &skipped);
  if (skipped < index || utf8_char_bytes(p) == 0) return nullptr;
  return p;
}

value_handle string_charAt(string_cell* receiver, const value_handle* args, int32_t count) {
  const char* p = string_char_ptr(receiver, args, count);
  if (p == nullptr) return empty_string();
  return string_create(p, static_cast<uint32_t>(utf8_char_bytes(p)));
}

value_handle string_charCodeAt(string_cell* receiver, const value_handle* args, int32_t count) {
  const char* p = string_char_ptr(receiver, args, count);
  if (p == nullptr) return h_nan;
  char16_t units[8];
  MultiToWide(p, utf8_char_bytes(p), units, 8);
  return integer_create(units[0]);
}

value_handle string_concat(string_cell* receiver, const value_handle* args, int32_t count) {
  char buffer[4096];
  appended_text out{buffer, 0};
  uint32_t capacity = sizeof buffer;
  uint32_t length = receiver->length;
  if (length + 1 > capacity) {
    capacity = length + sizeof buffer;
    out.text = static_cast<char*>(heap_alloc(capacity));
    out.heap = 1;
  }
  std::memcpy(out.text, text_of(receiver), length + 1);
  for (int32_t i = 0; i < count; i++)
    out.text = stringify_append(args[i], &length, out.text, &capacity, &out.heap, 0);
  return string_create(out.text, length);
}

value_handle string_indexOf(string_cell* receiver, const value_handle* args, int32_t count) {
  value_text search(args[0]);
  int64_t from = 0;
  if (count == 2) {
    if (!is_integer(args[1])) raise_eval_error(2700, "引数不正(非整数)");
    from = non_negative(integer_value(args[1]));
  }
  const char* start = from_char(receiver, from, &from);  // from limited to L
  const char* needle = search.text();
  auto needle_bytes = static_cast<int32_t>(std::strlen(needle));
  if (needle_bytes == 0) return index_result(from);
  // Fewer characters left than the search text has: no occurrence.
  int64_t needle_chars = utf8_count_chars(needle, needle_bytes);
  int64_t left = 0;
  chars_on(receiver, start, needle_chars, &left);
  if (left < needle_chars) return index_result(-1);
  const char* found = std::strstr(start, needle);
  if (found == nullptr) return index_result(-1);
  return index_result(from + utf8_count_chars(start, static_cast<int32_t>(found - start)));
}

value_handle string_lastIndexOf(string_cell* receiver, const value_handle* args, int32_t count) {
  value_text search(args[0]);
  int64_t from = to_the_end;  // L
  if (count == 2) {
    if (!is_integer(args[1])) raise_eval_error(2705, "引数不正(非整数)");
    from = non_negative(integer_value(args[1]));
  }
  const char* limit = from_char(receiver, from, &from);
  const char* needle = search.text();
  size_t needle_bytes = std::strlen(needle);
  if (needle_bytes == 0) return index_result(from);
  // Occurrences left to right, none overlapping the one before, among those
  // that begin at or before the limit. No NUL lies before the limit, and
  // none can be inside an occurrence.
  const char* text = text_of(receiver);
  const char* text_end = text + receiver->length;
  const char* window_end =
      static_cast<size_t>(text_end - limit) > needle_bytes ? limit + needle_bytes : text_end;
  const char* last = nullptr;
  for (const char* p = text;;) {
    auto* found = static_cast<const char*>(
        memmem(p, static_cast<size_t>(window_end - p), needle, needle_bytes));
    if (found == nullptr) break;
    last = found;
    p = found + needle_bytes;
  }
  if (last == nullptr) return index_result(-1);
  return index_result(utf8_count_chars(text, static_cast<int32_t>(last - text)));
}

// slice, substr and substring need L only for negative arguments: walks
// stop at the text's end, which limits the others.
value_handle string_slice(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t end = to_the_end;
  if (count == 2) {
    if (!is_integer(args[1])) raise_eval_error(2710, "引数不正(非整数)");
    end = integer_value(args[1]);
  }
  if (!is_integer(args[0])) raise_eval_error(2715, "引数不正(非整数)");
  int64_t start = integer_value(args[0]);
  if (start < 0 || end < 0) {
    int64_t length = char_length(receiver);
    if (end > length) end = length;
    if (start < 0) start += length;
    if (start < 0) start = 0;
    if (end < 0) end += length;
  }
  return char_range(receiver, start, end);
}

value_handle string_substr(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t n = count == 2 ? integer_or_zero(args[1]) : to_the_end;
  int64_t start = integer_or_zero(args[0]);
  if (start < 0) {
    start += char_length(receiver);
    if (start < 0) start = 0;
  }
  return n < 1 ? empty_string() : char_range(receiver, start, start + n);
}

value_handle string_substring(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t start = non_negative(integer_or_zero(args[0]));
  int64_t end = count == 2 ? non_negative(integer_or_zero(args[1])) : to_the_end;
  if (start > end) std::swap(start, end);
  return char_range(receiver, start, end);
}

value_handle string_toLowerCase(string_cell* receiver, const value_handle* args, int32_t count) {
  return case_copy(receiver, 'A', 'a' - 'A');
}

value_handle string_toUpperCase(string_cell* receiver, const value_handle* args, int32_t count) {
  return case_copy(receiver, 'a', 'A' - 'a');
}

value_handle string_padEnd(string_cell* receiver, const value_handle* args, int32_t count) {
  return pad_with(receiver, args, count, true, 2760, 2765);
}

value_handle string_padStart(string_cell* receiver, const value_handle* args, int32_t count) {
  return pad_with(receiver, args, count, false, 2770, 2775);
}

value_handle string_includes(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t position = count == 2 ? position_argument(args[1], 2780) : 0;
  const char* search = string_argument(args[0], 2785);
  if (*search == '\0') return h_true;
  return std::strstr(from_char(receiver, position), search) != nullptr ? h_true : h_false;
}

value_handle string_startsWith(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t position = count == 2 ? position_argument(args[1], 2805) : 0;
  const char* search = string_argument(args[0], 2810);
  if (*search == '\0') return h_true;
  const char* start = from_char(receiver, position);
  return std::strncmp(start, search, std::strlen(search)) == 0 ? h_true : h_false;
}

value_handle string_endsWith(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t end = to_the_end;  // L
  if (count == 2 && !number_floor(args[1], &end)) end = 0;
  end = non_negative(end);
  const char* search = string_argument(args[0], 2815);
  if (*search == '\0') return h_true;
  auto search_bytes = static_cast<int32_t>(std::strlen(search));
  int64_t e = 0;
  from_char(receiver, end, &e);
  int64_t k = utf8_count_chars(search, search_bytes);
  if (e < k) return h_false;
  const char* start = from_char(receiver, e - k);
  return std::strncmp(start, search, static_cast<size_t>(search_bytes)) == 0 ? h_true : h_false;
}

value_handle string_repeat(string_cell* receiver, const value_handle* args, int32_t count) {
  int64_t n;
  if (!number_floor(args[0], &n)) raise_eval_error(2795, "引数不正(非数値)");
  if (n < 0) raise_eval_error(2800, "引数不正(負数)");
  uint32_t length = receiver->length;
  if (n == 0 || length == 0) return empty_string();
  if (static_cast<uint64_t>(n) > string_length_limit) raise_out_of_memory();
  uint64_t total = static_cast<uint64_t>(length) * static_cast<uint64_t>(n);
  text_room room(total);
  write_copies(room.data(), text_of(receiver), length, static_cast<uint64_t>(n));
  return string_create(room.data(), static_cast<uint32_t>(total));
}

value_handle string_localeCompare(string_cell* receiver, const value_handle* args,
                                  int32_t count) {
  raise_eval_error(2787, "関数 localeCompare は実装されていません。");
}

void string_strip_left(const char* text, uint32_t* begin, uint32_t* end) {
  while (*begin < *end && is_blank(text[*begin])) (*begin)++;
}

void string_strip_right(const char* text, uint32_t* begin, uint32_t* end) {
  while (*end > *begin && is_blank(text[*end - 1])) (*end)--;
}

void string_strip_both(const char* text, uint32_t* begin, uint32_t* end) {
  string_strip_left(text, begin, end);
  string_strip_right(text, begin, end);
}

value_handle string_trim_with(string_cell* receiver, string_strip strip) {
  const char* text = text_of(receiver);
  uint32_t begin = 0;
  uint32_t end = receiver->length;
  strip(text, &begin, &end);
  if ((receiver->header >> 4) != 0) return string_create(text + begin, end - begin);
  // A temporary has no other holder: trim it where it lies.
  char* block = block_as<char>(receiver->text);
  if (begin != 0) std::memmove(block, block + begin, end - begin);
  block[end - begin] = '\0';
  receiver->length = end - begin;
  return get_self_16(receiver);
}

value_handle string_trim(string_cell* receiver, const value_handle* args, int32_t count) {
  return string_trim_with(receiver, string_strip_both);
}

value_handle string_trimStart(string_cell* receiver, const value_handle* args, int32_t count) {
  return string_trim_with(receiver, string_strip_left);
}

value_handle string_trimEnd(string_cell* receiver, const value_handle* args, int32_t count) {
  return string_trim_with(receiver, string_strip_right);
}

}  // namespace zolk

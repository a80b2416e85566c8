// Text utilities: message excerpts, quote-aware scanning, comment removal,
// UTF-8 / UTF-16 conversion, library paths and the growable text_buffer.
#include "engine/text.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/parse_internal.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

constexpr int snippet_ring_size = 8;
constexpr int snippet_buffer_size = 512;
constexpr int32_t snippet_byte_limit = 510;
constexpr int path_buffer_size = 256;
constexpr uint32_t text_buffer_growth = 16384;

char snippet_ring[snippet_ring_size][snippet_buffer_size];
int snippet_next = 0;
char path_buffer[path_buffer_size];

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }


// True when p is preceded by an odd number of backslashes, counting back no
// further than floor.
bool is_escaped(const char* p, const char* floor) {
  int backslashes = 0;
  for (const char* b = p - 1; b >= floor && *b == '\\'; --b) ++backslashes;
  return (backslashes & 1) != 0;
}

// The first unescaped quote character q at or after from; null when the text
// ends first.
const char* quote_close(const char* from, char q, const char* floor) {
  const char* p = std::strchr(from, q);
  while (p != nullptr && is_escaped(p, floor)) p = std::strchr(p + 1, q);
  return p;
}

void blank_range(char* from, const char* to) {
  for (char* p = from; p < to; ++p) {
    if (*p != '\n') *p = ' ';
  }
}

}  // namespace

const char* text_snippet(const char* text, int32_t max_chars) {
  char* out = snippet_ring[snippet_next];
  snippet_next = (snippet_next + 1) % snippet_ring_size;
  int32_t written = 0;
  const char* p = text;
  for (int32_t chars = 0; chars < max_chars && *p && *p != '\n'; ++chars) {
    int32_t length = utf8_char_length(static_cast<unsigned char>(*p));
    // A sequence cut short by the end of the text is copied only up to it.
    for (int32_t i = 1; i < length; ++i) {
      if (p[i] == '\0') {
        length = i;
        break;
      }
    }
    if (written + length > snippet_byte_limit) break;
    std::memcpy(out + written, p, length);
    written += length;
    p += length;
  }
  if (*p == '\n' && written > 0 && out[written - 1] == '\r') --written;
  out[written] = '\0';
  return out;
}

int text_in_quote(const char* scan_start, const char* position, char* quote) {
  const char* scan = scan_start;
  for (;;) {
    const char* open = scan;
    while (open < position && !is_quote(*open)) ++open;
    if (open >= position) return 0;
    const char* close = quote_close(open + 1, *open, open + 1);
    if (close == nullptr || close >= position) {
      if (quote) *quote = *open;
      return 1;
    }
    scan = close + 1;
  }
}

namespace {

// The end of the quoted run opened at p, or null when the run is not closed.
const char* run_end(const char* p) { return quote_close(p + 1, *p, p + 1); }

// True when the character at p counts as a hit for c: not preceded by a
// backslash, except at the start of the text.
bool unescaped_hit(const char* p, const char* text, char c) {
  return *p == c && !(p > text && p[-1] == '\\');
}

}  // namespace

// One walk from text: a quoted run is skipped whole as it is met, so each
// byte is looked at once, and strcspn passes over the plain stretches. A hit
// that is a quote character is taken before it could open a run; an escaped
// one still opens a run.
const char* find_char_unquoted(const char* text, char c) {
  const char stops[] = {c, '"', '\'', '`', '\0'};
  for (const char* p = text;; ++p) {
    p += std::strcspn(p, stops);
    if (*p == '\0') return nullptr;
    if (unescaped_hit(p, text, c)) return p;
    if (is_quote(*p)) {
      p = run_end(p);
      if (p == nullptr) return nullptr;
    }
  }
}

// One walk counting nested open brackets; quoted runs are skipped as in
// find_char_unquoted, and an unclosed run means no match.
const char* find_closing(const char* text, char close, char open) {
  const char stops[] = {close, open, '"', '\'', '`', '\0'};
  int32_t depth = 0;
  for (const char* p = text;; ++p) {
    p += std::strcspn(p, stops);
    if (*p == '\0') return nullptr;
    if (unescaped_hit(p, text, close)) {
      if (depth == 0) return p;
      --depth;
    } else if (unescaped_hit(p, text, open)) {
      ++depth;
    } else if (is_quote(*p)) {
      p = run_end(p);
      if (p == nullptr) return nullptr;
    }
  }
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_flag_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Words after which an expression begins, as after an operator.
bool is_operator_word(const char* start, const char* end) {
  static const char* const words[] = {"return", "typeof", "instanceof", "throw", "case", "do", "else"};
  auto length = static_cast<size_t>(end - start);
  for (const char* w : words) {
    if (std::strlen(w) == length && std::memcmp(w, start, length) == 0) return true;
  }
  return false;
}

// Whether a '/' at p that opens no comment begins a RegExp literal, as the
// tokenizer reads it: when no operand ends right before it. Operands end in
// a name or number (other than the words above), ')', ']', the '.' of a
// number, a quoted run, or a RegExp literal that ended at literal_end.
bool starts_regexp(const char* text, const char* p, const char* literal_end) {
  const char* q = p;
  while (q > text && is_blank(q[-1])) --q;
  if (q == text) return true;
  if (q == literal_end) return false;
  char c = q[-1];
  if (c == ')' || c == ']' || c == '.' || is_quote(c)) return false;
  if (!is_name_char(c)) return true;
  const char* word = q;
  while (word > text && is_name_char(word[-1])) --word;
  return is_operator_word(word, q);
}

// The end (after the flag letters) of the RegExp literal opened by the '/'
// at p, or null when it does not close on its line. A '/' directly after
// a backslash or inside a character class does not close it.
char* regexp_literal_end(char* p) {
  bool in_class = false;
  for (char* q = p + 1; *q != '\0' && *q != '\n'; ++q) {
    if (q[-1] == '\\') continue;
    if (*q == '[') {
      in_class = true;
    } else if (*q == ']') {
      in_class = false;
    } else if (*q == '/' && !in_class) {
      for (++q; is_flag_letter(*q); ++q) {
      }
      return q;
    }
  }
  return nullptr;
}

// Passes a '/' that opens no comment: a RegExp literal whole, so that the
// slashes and quotes in it mean nothing here; a division sign alone.
char* pass_slash(const char* text, char* p, const char** literal_end) {
  if (!starts_regexp(text, p, *literal_end)) return p + 1;
  char* end = regexp_literal_end(p);
  if (end == nullptr) return p + 1;
  *literal_end = end;
  return end;
}

}  // namespace

// One left-to-right scan: a quoted run or a RegExp literal is skipped whole,
// so comment marks inside them stay, and quote characters inside comments
// mean nothing. An unclosed quoted run ends the scan; the parser reports it.
void strip_comments(char* text) {
  char* p = text;
  const char* literal_end = nullptr;  // just after the last RegExp literal passed
  for (;;) {
    p += std::strcspn(p, "\"'`/");  // only quotes and slashes matter here
    if (*p == '\0') return;
    if (is_quote(*p)) {
      const char* close = run_end(p);
      if (close == nullptr) return;
      p = const_cast<char*>(close) + 1;
    } else if (p[0] == '/' && p[1] == '*') {
      char* end = std::strstr(p + 2, "*/");
      if (end == nullptr) raise_parse_error(1580, "コメント不正");
      blank_range(p, end + 2);
      p = end + 2;
    } else if (p[0] == '/' && p[1] == '/') {
      char* line_end = std::strchr(p + 2, '\n');
      if (line_end == nullptr) {
        *p = '\0';
        return;
      }
      blank_range(p, line_end);
      p = line_end;
    } else {
      p = pass_slash(text, p, &literal_end);
    }
  }
}

namespace {


bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// The output storage holds capacity + 1 bytes, room for the closing NUL.
int32_t wide_to_multi(const char16_t* units, int32_t count, char* out, int32_t capacity) {
  int32_t written = 0;
  for (int32_t i = 0; i < count && units[i] != 0;) {
    uint32_t cp = units[i];
    int32_t used = 1;
    if (is_high_surrogate(units[i]) && i + 1 < count && is_low_surrogate(units[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      used = 2;
    }
    char bytes[4];
    int32_t length = utf8_encode(cp, bytes);
    if (written + length > capacity) break;
    std::memcpy(out + written, bytes, length);
    written += length;
    i += used;
  }
  if (capacity >= 0) out[written] = '\0';
  return written;
}

// capacity counts the units at out, the closing zero unit included.
int32_t MultiToWide(const char* bytes, int32_t count, char16_t* out, int32_t capacity) {
  if (capacity <= 0) return 0;
  if (count == 0) {
    out[0] = 0;
    if (capacity >= 2) out[1] = 0;
    return 0;
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  int32_t written = 0;
  int32_t i = 0;
  while (i < count && b[i] != 0 && written < capacity - 1) {
    unsigned char b0 = b[i];
    if (b0 >= 0xF0 && b0 <= 0xF7) {
      raise_eval_error(1595, "MultiToWide 文字の変換エラー(サロゲート文字)");
    }
    int32_t length = (b0 >= 0xC0 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3 : 1;
    if (i + length > count || (length > 1 && b[i + 1] == 0) || (length > 2 && b[i + 2] == 0)) {
      break;  // a sequence cut off by the end of the input ends the conversion
    }
    uint32_t unit;
    if (length == 2) {
      unit = (b0 & 31u) << 6 | (b[i + 1] & 63u);
    } else if (length == 3) {
      unit = (b0 & 15u) << 12 | (b[i + 1] & 63u) << 6 | (b[i + 2] & 63u);
    } else {
      unit = b0 < 0x80 ? b0 : 0xFFFDu;  // a byte that starts no sequence
    }
    out[written++] = static_cast<char16_t>(unit);
    i += length;
  }
  out[written] = 0;
  return written;
}

const char* path_to_backslash(const char* path) {
  int i = 0;
  for (; i < path_buffer_size - 1 && path[i]; ++i) {
    path_buffer[i] = path[i] == '/' ? '\\' : path[i];
  }
  path_buffer[i] = '\0';
  return path_buffer;
}

void text_buffer_init(text_buffer* tb, char* storage, int32_t capacity) {
  tb->capacity = capacity;
  tb->length = 0;
  tb->heap = 0;
  tb->data = storage;
}

void text_buffer_reserve(text_buffer* tb, uint32_t need) {
  int64_t wanted = static_cast<int64_t>(tb->length) + need + 2;
  if (wanted < tb->capacity) return;
  int64_t capacity = static_cast<int64_t>(tb->capacity) + need + text_buffer_growth;
  if (capacity > INT32_MAX) raise_out_of_memory();
  char* data = static_cast<char*>(heap_alloc(static_cast<size_t>(capacity)));
  if (tb->capacity > 0) std::memcpy(data, tb->data, tb->capacity);
  if (tb->heap) heap_free(tb->data);
  tb->data = data;
  tb->capacity = static_cast<int32_t>(capacity);
  tb->heap = 1;
}

// Appends the bytes and keeps a NUL after them (reserve leaves two spare).
void text_buffer_append(text_buffer* tb, const char* text, uint32_t length) {
  text_buffer_reserve(tb, length);
  std::memcpy(tb->data + tb->length, text, length);
  tb->length += static_cast<int32_t>(length);
  tb->data[tb->length] = '\0';
}

void text_buffer_free(text_buffer* tb) {
  if (tb->heap) heap_free(tb->data);
  text_buffer_init(tb, nullptr, 0);
}

// Length of the UTF-8 character that starts with lead byte b; bytes that
// start no sequence count as one-byte characters.
int32_t utf8_char_length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  if (b >= 0xF8 && b <= 0xFB) return 5;
  if (b >= 0xFC && b <= 0xFD) return 6;
  return 1;
}

// UTF-8 bytes of code point cp into out; the byte count.
int32_t utf8_encode(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 63));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 63));
    out[2] = static_cast<char>(0x80 | (cp & 63));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 63));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 63));
  out[3] = static_cast<char>(0x80 | (cp & 63));
  return 4;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace zolk

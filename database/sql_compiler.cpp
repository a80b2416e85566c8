// The SQL compiler: first word, placeholder scan, driver text.
#include "database/sql_compiler.h"

#include <cstdio>
#include <cstring>

#include "database/connections.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/parse_internal.h"
#include "engine/parser.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_wide_kind(uint8_t kind) { return kind == db_sqlserver || kind == db_db2; }

// Where an SQL text stands between two bytes: in plain text, inside a
// quoted run, or inside a comment.
enum class sql_state : uint8_t { plain, quoted, line_comment, block_comment };

struct sql_scan {
  sql_state state = sql_state::plain;
  char quote = 0;

  // Moves over the byte at p (with the one after it for "--", "/*" and
  // "*/"); returns the bytes passed.
  uint32_t step(const char* p, const char* end) {
    bool pair = p + 1 < end;
    switch (state) {
      case sql_state::plain:
        if (*p == '\'' || *p == '"' || *p == '`') {
          state = sql_state::quoted;
          quote = *p;
        } else if (pair && p[0] == '-' && p[1] == '-') {
          state = sql_state::line_comment;
          return 2;
        } else if (pair && p[0] == '/' && p[1] == '*') {
          state = sql_state::block_comment;
          return 2;
        }
        return 1;
      case sql_state::quoted:
        if (*p == quote) state = sql_state::plain;
        return 1;
      case sql_state::line_comment:
        if (*p == '\n' || *p == '\r') state = sql_state::plain;
        return 1;
      case sql_state::block_comment:
        if (pair && p[0] == '*' && p[1] == '/') {
          state = sql_state::plain;
          return 2;
        }
        return 1;
    }
    return 1;
  }
};

[[noreturn]] void raise_sql_error(const char* detail) {
  raise_eval_error(1350, "SQL文不正(%s)", detail);
}

// Records the ':' of every placeholder from p on, in text order; a
// ":{...}" is passed over by the script's bracket rules (an unclosed one
// ends the scan: the writing pass reports it).
uint32_t find_placeholders(const char* text, const char* p, const char* end,
                           const char** found) {
  uint32_t count = 0;
  sql_scan scan;
  while (p < end) {
    if (scan.state != sql_state::plain || *p != ':' || (p > text && p[-1] == '\\')) {
      p += scan.step(p, end);
      continue;
    }
    if (p + 1 < end && p[1] == ':') {
      p += 2;
      continue;
    }
    if (count == placeholder_limit) raise_sql_error("バインド数不正。256以上");
    found[count++] = p;
    if (p + 1 < end && p[1] == '{') {
      const char* close = find_closing(p + 2, '}', '{');
      if (close == nullptr || close >= end) break;
      p = close + 1;
      continue;
    }
    ++p;
  }
  return count;
}

// Leading TAB, LF, CR and blanks; each LF counts a line for the parser's
// messages.
const char* skip_leading_blanks(const char* p, const char* end) {
  for (; p < end && is_blank(*p); ++p) {
    if (*p == '\n') {
      ++g_errors.parse_line;
      g_parser.line_start = p;
    }
  }
  return p;
}

// Whether the first word agrees with the rule: a case-insensitive prefix of
// "select" (the empty word too) is a select word.
void check_first_word(const char* p, const char* end, uint32_t rule) {
  const char* w = p;
  if (w < end && is_name_start(*w))
    while (w < end && is_name_char(*w)) ++w;
  uint32_t length = static_cast<uint32_t>(w - p);
  if (length > sql_name_limit) raise_parse_error(1005, "関数・変数名の長さ不正");
  static const char select_word[] = "select";
  bool is_select = length <= 6;
  for (uint32_t i = 0; is_select && i < length; i++)
    is_select = (p[i] | 0x20) == select_word[i];
  if (is_select != (rule == rule_select)) raise_sql_error("関数/select");
}

// The group node of the expressions of ":{...}"; p is just after the '{'.
// Returns the text after the '}'.
const char* read_expression_entry(const char* p, const char* end, value_handle* node) {
  uint32_t rest = static_cast<uint32_t>(end - p);
  char* copy = static_cast<char*>(heap_alloc(rest + 1));
  struct copy_owner {
    char* text;
    uint8_t saved_flag = g_store.eval_text_flag;
    uint8_t saved_module = g_store.module_index;
    ~copy_owner() {
      heap_free(text);
      g_store.eval_text_flag = saved_flag;
      g_store.module_index = saved_module;
    }
  } owner{copy};
  std::memcpy(copy, p, rest);
  copy[rest] = '\0';
  // The nodes belong to the statement's module and are no step points.
  g_store.eval_text_flag = step_no_point;
  g_store.module_index = g_errors.module_index;
  value_handle items[257];
  uint32_t count = 0;
  char* after = read_bracket_list(copy, '{', '}', items, 257, &count, 0);
  *node = value_retain(node_create(op_comma, static_cast<int32_t>(count), items, 1));
  return p + (after - copy);
}

// Writes the Connection's placeholder character (and its sequence number
// for the numbered kinds).
uint32_t write_placeholder(sql_object* out, uint32_t offset, const Connection& c,
                           uint32_t sequence) {
  out->text[offset++] = static_cast<char>(c.placeholder);
  if (is_wide_kind(c.kind)) out->text[offset++] = '\0';
  if (c.numbered) offset += static_cast<uint32_t>(std::snprintf(out->text + offset, 4, "%u", sequence));
  return offset;
}

// Reads the placeholder after the ':' at p into the object; returns the
// text after it.
const char* read_placeholder(sql_object* out, const char* p, const char* end) {
  uint32_t i = out->placeholder_count;
  if (p < end && is_digit(*p)) {
    uint32_t n = 0;
    for (; p < end && is_digit(*p); ++p) n = n >= 1000 ? n : n * 10 + static_cast<uint32_t>(*p - '0');
    if (n < 1 || n > placeholder_limit) raise_sql_error("バインド番号不正。1～256でない");
    out->category[i] = category_numbered;
    out->index_in_category[i] = out->numbered_count;
    out->bind_number[out->numbered_count++] = static_cast<uint8_t>(n);
    return p;
  }
  uint32_t e = out->entry_count;
  if (p < end && is_name_start(*p)) {
    const char* name = p;
    while (p < end && is_name_char(*p)) ++p;
    uint32_t length = static_cast<uint32_t>(p - name);
    if (length > sql_name_limit) raise_parse_error(1005, "関数・変数名の長さ不正");
    out->entries[e] = atom_intern(name, length, name_hash(name, length));
    out->category[i] = out->entry_category[e] = category_variable;
  } else if (p < end && *p == '{') {
    p = read_expression_entry(p + 1, end, &out->entries[e]);
    out->category[i] = out->entry_category[e] = category_expression;
  } else {
    raise_sql_error("バインドの記述不正");
  }
  out->index_in_category[i] = static_cast<uint8_t>(e);
  out->entry_count = static_cast<uint8_t>(e + 1);
  return p;
}

// Bytes of a segment into the driver text: copied, or as UTF-16.
uint32_t put_bytes(char* out, uint32_t capacity, const char* bytes, uint32_t n, uint32_t offset,
                   bool wide) {
  if (!wide) {
    std::memcpy(out + offset, bytes, n);
    return offset + n;
  }
  auto* units = reinterpret_cast<char16_t*>(out + offset);
  int32_t room = static_cast<int32_t>((capacity - offset) / 2);
  return offset + 2 * static_cast<uint32_t>(MultiToWide(bytes, static_cast<int32_t>(n), units, room));
}

uint32_t put_char(char* out, char c, uint32_t offset, bool wide) {
  out[offset++] = c;
  if (wide) out[offset++] = '\0';
  return offset;
}

}  // namespace

sql_object::~sql_object() {
  for (uint32_t e = 0; e < entry_count; e++)
    if (entry_category[e] == category_expression) value_release(entries[e]);
  if (heap) heap_free(text);
}

uint32_t squeeze_blanks(char* out, uint32_t capacity, const char* text, uint32_t length,
                        uint32_t offset, uint8_t kind) {
  bool wide = is_wide_kind(kind);
  sql_scan scan;
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    if (is_blank(*p)) {
      bool line_end = false;
      for (; p < end && is_blank(*p); ++p) line_end |= *p == '\n' || *p == '\r';
      if (line_end && scan.state == sql_state::line_comment) {
        scan.state = sql_state::plain;
        offset = put_char(out, '\n', offset, wide);
      } else {
        offset = put_char(out, ' ', offset, wide);
      }
      continue;
    }
    const char* run = p;
    while (p < end && !is_blank(*p)) p += scan.step(p, end);
    offset = put_bytes(out, capacity, run, static_cast<uint32_t>(p - run), offset, wide);
  }
  return offset;
}

void sql_compile(sql_object* out, const char* text, uint32_t length, uint32_t select_rule,
                 const Connection& connection) {
  const char* end = text + length;
  const char* start = skip_leading_blanks(text, end);
  bool wide = is_wide_kind(connection.kind);
  uint32_t capacity = static_cast<uint32_t>(end - start) + 520;
  if (wide) capacity *= 2;
  capacity &= ~3u;
  check_first_word(start, end, select_rule);
  const char* found[placeholder_limit];
  uint32_t count = find_placeholders(text, start, end, found);
  if (capacity + 4 <= sql_text_storage) {
    out->text = out->storage;
  } else {
    out->text = static_cast<char*>(heap_alloc(capacity + 4));
    out->heap = true;
  }
  out->capacity = capacity;
  uint32_t offset = 0;
  const char* scan = start;
  for (uint32_t i = 0; i < count; i++) {
    offset = squeeze_blanks(out->text, capacity, scan, static_cast<uint32_t>(found[i] - scan), offset,
                            connection.kind);
    scan = read_placeholder(out, found[i] + 1, end);
    out->placeholder_count = static_cast<uint8_t>(i + 1);
    offset = write_placeholder(out, offset, connection, i + 1);
  }
  offset = squeeze_blanks(out->text, capacity, scan, static_cast<uint32_t>(end - scan), offset,
                          connection.kind);
  out->text[offset] = '\0';
  out->text[offset + 1] = '\0';
  out->length = offset;
}

}  // namespace zolk

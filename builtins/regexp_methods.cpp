// exec, test, toString and the properties of RegExp values, the
// match_result, and the renderer of compiled patterns.
#include "builtins/regexp_methods.h"

#include <cstdio>
#include <cstring>

#include "builtins/regexp_buffers.h"
#include "builtins/regexp_matcher.h"
#include "engine/api.h"

namespace zolk {

namespace {

// With either flag exec and test begin at last_index and store the end of a match there; without
// them they begin at 0.
constexpr uint8_t global_or_sticky = regexp_flag_global | regexp_flag_sticky;

// The process-wide scratch of literal runs and class lists as UTF-8.
struct scratch_text {
  char* data;
  int32_t capacity;
  // 0 while data is the static area, which must not be passed to heap_free; 1 once it is a heap
  // block.
  int32_t owned;
};
char render_scratch_area[8192];
scratch_text render_scratch{render_scratch_area, sizeof render_scratch_area, 0};

// Room for the UTF-8 text of u units.
char* scratch_for(int32_t units) {
  // Allows 4 bytes per unit, computed in 64 bits so that a large count cannot overflow. 2048 units
  // need 8192 bytes, which is not below the static area's 8192, so a block of 8202 bytes is
  // allocated.
  int64_t need = 4ll * units;
  if (need < render_scratch.capacity) return render_scratch.data;
  if (need + 10 > 0x7FFFFFFF) raise_out_of_memory();
  char* fresh = static_cast<char*>(heap_alloc(static_cast<size_t>(need + 10)));
  // The old contents are not copied, so text left in the scratch is lost here; callers ask for
  // room before they write.
  if (render_scratch.owned) heap_free(render_scratch.data);
  render_scratch = {fresh, static_cast<int32_t>(need + 2), 1};
  return fresh;
}

// The renderer's output while a pattern is written.
struct render_out {
  // The pointers refer to the caller's own variables, so when the buffer is replaced the owner
  // sees the new address, capacity and ownership.
  char** buffer;
  int32_t position;
  int32_t* capacity;
  int32_t* owned;

  // room is the space asked for and may exceed n to leave slack for later pieces; it is raised to
  // n if smaller. The buffer ends in a 0 byte after each call, and position does not count that
  // byte.
  void put(const char* text, int32_t n, int32_t room) {
    *buffer = render_buffer_grow(*buffer, position, room > n ? room : n, capacity, owned);
    std::memcpy(*buffer + position, text, static_cast<size_t>(n));
    position += n;
    (*buffer)[position] = '\0';
  }
  void put(const char* text) {
    int32_t n = static_cast<int32_t>(std::strlen(text));
    put(text, n, n + 40);
  }
};

// The text is left in render_scratch.data and only its byte count is returned, so it must be used
// before the next conversion.
int32_t regexp_pool_to_utf8(const char16_t* units, int32_t count) {
  char* out = scratch_for(count);
  int32_t n = wide_to_multi(units, count, out, render_scratch.capacity - 1);
  if (n == 0) raise_eval_error(5055, "正規表現のエンコード不正");
  return n;
}

// Members in order; a stretch of 5 or more consecutive units is written as
// first-last.
int32_t regexp_class_to_utf8(const char16_t* list, int32_t count, uint8_t bits) {
  int32_t members = 0;
  while (members < count && list[members] != 0) members++;
  // The two extra units leave room for the terminator.
  char* out = scratch_for(count + 2);
  int32_t n = 0;
  // The units a to f form a stretch of 6 and come out as "a-f", while a to d, a stretch of 4, is
  // written as "abcd". Short stretches are reset to 1, so k advances by a single unit.
  for (int32_t k = 0; k < members;) {
    int32_t stretch = 1;
    while (k + stretch < members && list[k + stretch] == list[k + stretch - 1] + 1) stretch++;
    if (stretch < 5) stretch = 1;
    n += wide_to_multi(list + k, 1, out + n, 4);
    if (stretch >= 5) {
      out[n++] = '-';
      n += wide_to_multi(list + k + stretch - 1, 1, out + n, 4);
    }
    k += stretch;
  }
  out[n] = '\0';
  // An empty list is valid when the class consists of escapes such as \d, which are written
  // separately; without them nothing describes the class.
  if (n == 0 && bits == 0) raise_eval_error(5060, "正規表現のエンコード不正");
  return n;
}

// Bit k selects texts[k], so the table order must follow the rx_bit_ values. Six escapes take at
// most 12 bytes and a terminator.
char* regexp_render_class_escapes(uint8_t bits, char* buffer /* 100 bytes */) {
  static const char* const texts[] = {"\\w", "\\W", "\\d", "\\D", "\\s", "\\S"};
  int32_t n = 0;
  for (int32_t k = 0; k < 6; k++) {
    if ((bits & (1 << k)) == 0) continue;
    std::memcpy(buffer + n, texts[k], 2);
    n += 2;
  }
  buffer[n] = '\0';
  return buffer;
}

const char* regexp_quantifier_text(const regexp_node* nodes, int32_t i) {
  // Shared by the calls: a result returned from here holds only until the next one, so callers
  // copy it at once.
  static char text[40];
  const regexp_node& nd = nodes[i];
  // Keeps the kind of repetition together with the lazy bit 32. A value of 40 is thus 8 + 32, and
  // with min 1 it gives "+?".
  switch (nd.quantifier & 0x3F) {
    case 0: return "";
    case 1: std::snprintf(text, sizeof text, "{%d}", nd.min); return text;
    case 2: return "?";
    case 4: std::snprintf(text, sizeof text, "{%d,%d}", nd.min, nd.max); return text;
    case 8:
      if (nd.min <= 1) return nd.min == 0 ? "*" : "+";
      std::snprintf(text, sizeof text, "{%d,}", nd.min);
      return text;
    case 34: return "??";
    case 36: std::snprintf(text, sizeof text, "{%d,%d}?", nd.min, nd.max); return text;
    case 40:
      if (nd.min <= 1) return nd.min == 0 ? "*?" : "+?";
      std::snprintf(text, sizeof text, "{%d,}?", nd.min);
      return text;
    default:
      raise_eval_error(5050, "正規表現の{min,max}不正");
  }
}

// Declared ahead because patterns and nodes render each other: a group node contains a whole
// pattern.
void render_pattern(render_out& out, const regexp_block* pattern);

void render_sub(render_out& out, const char* open, value_handle sub, const char* close) {
  out.put(open);
  render_pattern(out, regexp_of(sub));
  out.put(close);
}

void render_node(render_out& out, const char16_t* pool, const regexp_node* nodes, int32_t i) {
  static const char* const class_escapes[] = {"\\w", "\\W", "\\d", "\\D", "\\s", "\\S"};
  const regexp_node& nd = nodes[i];
  switch (nd.opcode) {
    case rx_run: {
      int32_t n = regexp_pool_to_utf8(pool + nd.pool_offset, nd.len);
      // The pointer is read after the conversion, which may have moved the scratch to a new block.
      out.put(render_scratch.data, n, n + 4);
      return;
    }
    case rx_unit: {
      int32_t n = regexp_pool_to_utf8(pool + nd.pool_offset, 1);
      out.put(render_scratch.data, n, n + 4);
      out.put(regexp_quantifier_text(nodes, i));
      return;
    }
    case rx_line_start: out.put("^"); return;
    case rx_line_end: out.put("$"); return;
    case rx_class:
    case rx_not_class: {
      char escapes[100];
      // The escapes are written ahead of the listed units, wherever they stood in the pattern
      // text.
      regexp_render_class_escapes(nd.aux, escapes);
      out.put(nd.opcode == rx_class ? "[" : "[^");
      out.put(escapes);
      int32_t n = regexp_class_to_utf8(pool + nd.pool_offset, nd.len, nd.aux);
      out.put(render_scratch.data, n, n + 40);
      out.put("]");
      out.put(regexp_quantifier_text(nodes, i));
      return;
    }
    case rx_boundary: out.put("\\b"); return;
    case rx_not_boundary: out.put("\\B"); return;
    case rx_any:
      out.put(".");
      out.put(regexp_quantifier_text(nodes, i));
      return;
    case rx_backref: {
      char text[50];
      // For a back reference aux is the group number to print, while pool_offset is what the
      // matcher uses to find the group. A backslash, the number and a quantifier of at most 39
      // characters fit into text.
      std::snprintf(text, sizeof text, "\\%d%s", nd.aux, regexp_quantifier_text(nodes, i));
      out.put(text);
      return;
    }
    case rx_every:
      out.put("[^]");
      out.put(regexp_quantifier_text(nodes, i));
      return;
    case rx_group:
      render_sub(out, "(", nd.sub_pattern, ")");
      return;
    case rx_plain_group:
      render_sub(out, "(?:", nd.sub_pattern, ")");
      out.put(regexp_quantifier_text(nodes, i));
      return;
    default:
      // The table is indexed by the distance from rx_word, so its order must be that of the
      // opcodes up to rx_not_space.
      if (nd.opcode >= rx_word && nd.opcode <= rx_not_space) {
        out.put(class_escapes[nd.opcode - rx_word]);
        out.put(regexp_quantifier_text(nodes, i));
        return;
      }
      raise_eval_error(5065, "正規表現のコマンド不正");
  }
}

int32_t regexp_render_nodes(render_out& out, const char16_t* pool, const regexp_node* nodes,
                            int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    const regexp_node& nd = nodes[i];
    // An assertion is stored on the node it guards: a lookbehind is written before that node and a
    // lookahead after it.
    if (nd.assertion == rx_lookbehind) render_sub(out, "(?<=", nd.sub_pattern, ")");
    if (nd.assertion == rx_not_lookbehind) render_sub(out, "(?<!", nd.sub_pattern, ")");
    render_node(out, pool, nodes, i);
    if (nd.assertion == rx_lookahead) render_sub(out, "(?=", nd.sub_pattern, ")");
    if (nd.assertion == rx_not_lookahead) render_sub(out, "(?!", nd.sub_pattern, ")");
  }
  return out.position;
}

void render_pattern(render_out& out, const regexp_block* pattern) {
  if (regexp_is_alternatives(pattern)) {
    const value_handle* list = regexp_alternative_list(pattern);
    for (uint32_t k = 0; k < regexp_as_alternatives(pattern)->count; k++) {
      if (k != 0) out.put("|");
      render_pattern(out, regexp_of(list[k]));
    }
  } else {
    regexp_render_nodes(out, regexp_pool(pattern), regexp_nodes(pattern), pattern->node_count);
  }
  // Adds no characters but sets the terminator, which a pattern without nodes would otherwise
  // lack.
  out.put("", 0, 2);
}

// The String subject of exec and test.
const char* subject_text(const value_handle* args, uint32_t code, uint32_t* length) {
  if (kind_of(args[0]) != value_kind::string) raise_eval_error(code, "引数不正(非文字列)");
  return string_text(args[0], length);
}

value_handle boolean(bool b) { return b ? h_true : h_false; }

// A group's capture within the subject, else [0, 0).
void group_span(const regexp_node& g, int32_t length, int32_t* start, int32_t* end) {
  *start = capture_start(g);
  *end = capture_end(g);
  // A capture that does not lie within the subject becomes empty: [4, 7) in a subject of 5 units
  // gives [0, 0). This keeps the text taken from it inside the subject.
  if (*start < 0 || *end > length || *end < *start) *start = *end = 0;
}

}  // namespace

// Returns the buffer to use from now on, which may differ from the one passed in. With capacity
// 100, used 80 and need 40, 122 bytes are wanted, so 2 * 100 + 40 + 2052 = 2292 are allocated.
// Doubling keeps the number of copies low.
char* render_buffer_grow(char* buffer, int32_t used, int32_t need, int32_t* capacity,
                         int32_t* owned) {
  int64_t wanted = static_cast<int64_t>(used) + need + 2;
  if (wanted < *capacity) return buffer;
  int64_t fresh_capacity = 2ll * *capacity + need + 2052;
  if (fresh_capacity > 0x7FFFFFFF) raise_out_of_memory();
  char* fresh = static_cast<char*>(heap_alloc(static_cast<size_t>(fresh_capacity)));
  std::memcpy(fresh, buffer, static_cast<size_t>(*capacity));
  // The first buffer may belong to the caller, as the inline one of regexp_text_form does, and is
  // then left alone.
  if (*owned) heap_free(buffer);
  *owned = 1;
  *capacity = static_cast<int32_t>(fresh_capacity);
  return fresh;
}

// Appends at position and returns the position after the text. If *owned is 1 afterwards, the
// caller has to free *buffer.
int32_t regexp_render(char** buffer, int32_t position, int32_t* capacity, int32_t* owned,
                      const regexp_block* pattern) {
  render_out out{buffer, position, capacity, owned};
  render_pattern(out, pattern);
  return out.position;
}

// The letters come in the fixed order i, m, g, y, s, whatever order the flags were written in. out
// needs 6 bytes: five letters and the terminator.
int32_t regexp_flag_letters(uint8_t flags, char* out) {
  static const struct {
    uint8_t bit;
    char letter;
  } order[] = {{regexp_flag_ignore_case, 'i'}, {regexp_flag_multiline, 'm'},
               {regexp_flag_global, 'g'},      {regexp_flag_sticky, 'y'},
               {regexp_flag_dot_all, 's'}};
  int32_t n = 0;
  for (const auto& o : order)
    if (flags & o.bit) out[n++] = o.letter;
  out[n] = '\0';
  return n;
}

regexp_text_form::regexp_text_form(const regexp_block* re, bool with_flags)
    : data_(inline_), length_(0), capacity_(sizeof inline_), owned_(0) {
  inline_[0] = '\0';
  render_out out{&data_, 0, &capacity_, &owned_};
  try {
    if (with_flags) out.put("/");
    render_pattern(out, re);
    if (with_flags) {
      char letters[6];
      out.put("/");
      out.put(letters, regexp_flag_letters(re->flags, letters), 8);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so a heap buffer has to
    // be released here.
    if (owned_) heap_free(data_);
    throw;
  }
  length_ = out.position;
}

regexp_text_form::~regexp_text_form() {
  if (owned_) heap_free(data_);
}

// Counts the group nodes in this array without entering sub-patterns. Alternatives have no nodes
// of their own, so exec passes the block that matched instead.
int32_t regexp_group_count(const regexp_block* re) {
  if (regexp_is_alternatives(re)) return 0;
  const regexp_node* nodes = regexp_nodes(re);
  int32_t n = 0;
  for (uint32_t k = 0; k < re->node_count; k++)
    if (nodes[k].opcode == rx_group) n++;
  return n;
}

value_handle regexp_make_span(int32_t start, int32_t end) {
  value_handle span = rx_array_new(2);
  rx_array_put(span, integer_create(start));
  rx_array_put(span, integer_create(end));
  return span;
}

value_handle regexp_exec_result(int32_t end, int32_t start, const char16_t* subject,
                                int32_t subject_length, const regexp_block* groups,
                                value_handle input) {
  int32_t n = regexp_group_count(groups);
  value_handle text = string_from_units(subject + start, end - start);
  // A non-empty match that produced an empty string means that its units could not be converted.
  if (end > start && cell_as<string_cell>(text)->length == 0)
    raise_eval_error(5040, "正規表現のエンコード不正");
  // Sized for what is put in below: the match text, index, input and indices, plus one entry per
  // group. The indices object takes entry 0, groups and length, plus the same n, so two groups
  // give 6 and 5.
  value_handle result = rx_assoc_new(static_cast<uint32_t>(n) + 4);
  value_handle indices = rx_assoc_new(static_cast<uint32_t>(n) + 3);
  rx_assoc_put(result, integer_key(0), text);
  rx_assoc_put(result, atom_index, integer_create(start));
  rx_assoc_put(result, atom_input, input);
  rx_assoc_put(result, atom_indices, indices);
  rx_assoc_put(indices, integer_key(0), regexp_make_span(start, end));
  value_handle named = h_undefined;
  const regexp_node* nodes = regexp_is_alternatives(groups) ? nullptr : regexp_nodes(groups);
  int32_t g = 0;
  for (uint32_t k = 0; nodes != nullptr && k < groups->node_count; k++) {
    if (nodes[k].opcode != rx_group) continue;
    int32_t s, e;
    group_span(nodes[k], subject_length, &s, &e);
    value_handle group_text = string_from_units(subject + s, e - s);
    // Group numbers start at 1, because key 0 is the whole match. g is raised here and used again
    // unchanged for the span.
    rx_assoc_put(result, integer_key(++g), group_text);
    rx_assoc_put(indices, integer_key(g), regexp_make_span(s, e));
    if (nodes[k].group_name == 0) continue;
    // Created at the first named group, so a pattern without names leaves groups undefined.
    if (named == h_undefined) named = rx_assoc_new(static_cast<uint32_t>(n));
    rx_assoc_put(named, nodes[k].group_name, group_text);
  }
  rx_assoc_put(indices, atom_groups, named);
  rx_assoc_put(indices, atom_length, integer_create(n + 1));
  return result;
}

value_handle regexp_exec(regexp_block* re, const value_handle* args, int32_t count) {
  uint32_t length;
  const char* text = subject_text(args, 5042, &length);
  // The search runs over matched(), while exec cuts the result texts from units(); the positions
  // must therefore mean the same place in both.
  utf16_subject subject(text, length, (re->flags & regexp_flag_ignore_case) != 0);
  int32_t from = (re->flags & global_or_sticky) ? static_cast<int32_t>(re->last_index) : 0;
  int32_t start;
  // Replaced by the search with the block whose group nodes hold the captures, which for
  // alternatives is not re itself.
  const regexp_block* matched = re;
  int32_t end = regexp_search(subject.matched(), subject.length(), from, re, &start, re->flags,
                              &matched);
  if (end < 0) {
    // A last_index at or past the end of the subject also leads here, since regexp_search rejects
    // such a start; the next call then begins at 0 again.
    re->last_index = 0;
    return h_null;
  }
  if (re->flags & global_or_sticky) re->last_index = static_cast<uint32_t>(end);
  return regexp_exec_result(end, start, subject.units(), subject.length(), matched, args[0]);
}

// Uses last_index the same way as exec but needs no captures, so it does not ask for the matched
// block.
value_handle regexp_test(regexp_block* re, const value_handle* args, int32_t count) {
  uint32_t length;
  const char* text = subject_text(args, 5045, &length);
  utf16_subject subject(text, length, (re->flags & regexp_flag_ignore_case) != 0);
  int32_t from = (re->flags & global_or_sticky) ? static_cast<int32_t>(re->last_index) : 0;
  int32_t start = 0;
  int32_t end = regexp_search(subject.matched(), subject.length(), from, re, &start, re->flags);
  if (end <= start) {
    re->last_index = 0;
    return h_false;
  }
  if (re->flags & global_or_sticky) re->last_index = static_cast<uint32_t>(end);
  return h_true;
}

value_handle regexp_toString(regexp_block* re, const value_handle* args, int32_t count) {
  regexp_text_form text(re, true);
  return string_create(text.data(), text.length());
}

// Without flags the value is h_null, not an empty string.
value_handle regexp_get_flags(regexp_block* re) {
  char letters[6];
  int32_t n = regexp_flag_letters(re->flags, letters);
  return n == 0 ? h_null : string_create(letters, static_cast<uint32_t>(n));
}

value_handle regexp_get_dotAll(regexp_block* re) {
  return boolean(re->flags & regexp_flag_dot_all);
}
value_handle regexp_get_global(regexp_block* re) { return boolean(re->flags & regexp_flag_global); }
value_handle regexp_get_ignoreCase(regexp_block* re) {
  return boolean(re->flags & regexp_flag_ignore_case);
}
value_handle regexp_get_multiline(regexp_block* re) {
  return boolean(re->flags & regexp_flag_multiline);
}
value_handle regexp_get_sticky(regexp_block* re) { return boolean(re->flags & regexp_flag_sticky); }
value_handle regexp_get_unicode(regexp_block* re) { return h_true; }

// The text is rebuilt from the compiled nodes, so it can differ from what was written: [abcde]
// comes back as [a-e].
value_handle regexp_get_source(regexp_block* re) {
  regexp_text_form text(re, false);
  return string_create(text.data(), text.length());
}

value_handle regexp_get_lastIndex(regexp_block* re) {
  // The value is taken before place_last_index runs, so the result does not depend on that call.
  value_handle v = integer_create(static_cast<int32_t>(re->last_index));
  place_last_index(re);
  return v;
}

}  // namespace zolk

// replace, replaceAll, split, search, str_match and str_matchAll. Each
// method converts the receiver to UTF-16 once and runs every search on that
// copy, each from the end of the previous match; results are built in
// growable buffers.
#include "builtins/string_patterns.h"

#include <cstring>

#include "builtins/builtin_texts.h"
#include "builtins/regexp_buffers.h"
#include "builtins/regexp_compiler.h"
#include "builtins/regexp_matcher.h"
#include "builtins/regexp_methods.h"
#include "engine/api.h"
#include "engine/regexp_layout.h"

namespace zolk {

namespace {

// Finds and rewrites text along two paths. A String pattern given to replace, replaceAll or split
// is compared as UTF-8 bytes through find_text, while RegExp patterns and the compiled patterns of
// search and the match methods go through pattern_run. Its search() stores the bounds and the
// capture block of one match, and the accessors, each_group and append_replacement read that
// state, so they must run after a successful search and before the next one. The callers carry the
// end of one match forward as the start of the next search and join the text between matches
// themselves.
constexpr int32_t default_split_limit = 16777215;
// These limits are inclusive: 128 groups, 255 references and a name of 200 bytes are still
// accepted, and one more raises an error.
constexpr int32_t replacement_group_limit = 128;
constexpr int32_t replacement_reference_limit = 255;
constexpr uint32_t replacement_name_limit = 200;

bool is_string(value_handle v) { return kind_of(v) == value_kind::string; }
bool is_regexp(value_handle v) { return kind_of(v) == value_kind::regexp; }

const char* receiver_text(string_cell* receiver, uint32_t* length) {
  *length = receiver->length;
  return block_as<const char>(receiver->text);
}

// The first occurrence of the needle at or after from; -1 when none.
int64_t find_text(const char* text, uint32_t length, uint32_t from, const char* needle,
                  uint32_t needle_length) {
  // The order of the tests matters: length - from is unsigned and would wrap if from were past the
  // end. An empty needle passes and is found at from itself.
  if (from > length || needle_length > length - from) return -1;
  const void* found = memmem(text + from, length - from, needle, needle_length);
  return found == nullptr ? -1 : static_cast<const char*>(found) - text;
}

// The pattern of search, str_match and str_matchAll: a RegExp as it is,
// any other value's text compiled (and freed again when the method ends).
class pattern_argument {
 public:
  // A RegExp argument is only borrowed, and owned_ stays 0 so that the destructor leaves it alone.
  // A compiled pattern belongs to this object, and block_ points into it, so the object must
  // outlive every pattern_run built on block(). Callers get this by declaring the pattern before
  // the run. The flags apply only to compiled text; a RegExp keeps its own.
  pattern_argument(value_handle v, uint8_t flags) {
    if (is_regexp(v)) {
      block_ = regexp_of(v);
      return;
    }
    value_text text(v);
    owned_ = regexp_compile_text(text.text(), text.length(), flags);
    block_ = regexp_of(owned_);
  }
  ~pattern_argument() {
    if (owned_ != 0) regexp_free_tree(owned_);
  }
  // A copy would hold the same owned_ handle, and the tree would be freed twice.
  pattern_argument(const pattern_argument&) = delete;
  pattern_argument& operator=(const pattern_argument&) = delete;
  const regexp_block* block() const { return block_; }

 private:
  const regexp_block* block_;
  value_handle owned_ = 0;
};

// The receiver prepared for a RegExp and the searches over it.
class pattern_run {
 public:
  pattern_run(string_cell* receiver, const regexp_block* re)
      : re_(re),
        subject_(block_as<const char>(receiver->text), receiver->length,
                 (re->flags & regexp_flag_ignore_case) != 0) {}

  // The next match from position: true with [start, end) and the block
  // whose groups hold its captures.
  bool search(int32_t from) {
    // groups_ starts each search at the whole RegExp, because the search may point it at another
    // block and a value left from the previous match must not survive.
    groups_ = re_;
    // Matching reads matched(), but results are cut from units() with the same offsets, so the two
    // texts must line up unit for unit.
    end_ = regexp_search(subject_.matched(), subject_.length(), from, re_, &start_, re_->flags,
                         &groups_);
    return end_ >= 0;
  }
  // False for an empty match, where end equals start. Most loops here stop on it, since from would
  // not advance.
  bool found_text() const { return end_ > start_; }
  int32_t start() const { return start_; }
  int32_t end() const { return end_; }
  const regexp_block* groups() const { return groups_; }
  const char16_t* units() const { return subject_.units(); }
  int32_t length() const { return subject_.length(); }

  // The capture of a group node, [0, 0) when it lies outside the subject.
  void span(const regexp_node& g, int32_t* start, int32_t* end) const {
    *start = capture_start(g);
    *end = capture_end(g);
    // A reversed span is emptied as well. Callers can therefore index units() and subtract the
    // bounds without further checks.
    if (*start < 0 || *end > length() || *end < *start) *start = *end = 0;
  }
  value_handle piece(int32_t from, int32_t to) const { return string_from_units(units() + from, to - from); }
  value_handle group_text(const regexp_node& g) const {
    int32_t s, e;
    span(g, &s, &e);
    return piece(s, e);
  }

 private:
  const regexp_block* re_;
  utf16_subject subject_;
  const regexp_block* groups_ = nullptr;
  int32_t start_ = 0;
  int32_t end_ = -1;
};

// Calls f for every capturing group node of the block, in node order.
template <typename F>
void each_group(const regexp_block* b, F f) {
  // A block of alternatives is not walked as a node list; it yields no groups here.
  if (regexp_is_alternatives(b)) return;
  regexp_node* nodes = regexp_nodes(b);
  for (uint32_t k = 0; k < b->node_count; k++)
    if (nodes[k].opcode == rx_group) f(nodes[k]);
}

// Groups are numbered from 1 in node order, the order each_group visits them. The result is
// nullptr for a number outside the block, so callers that dereference it must check the range
// first.
const regexp_node* group_number(const regexp_block* b, int32_t number) {
  const regexp_node* found = nullptr;
  int32_t k = 0;
  each_group(b, [&](const regexp_node& g) {
    if (++k == number) found = &g;
  });
  return found;
}

const regexp_node* group_named(const regexp_block* b, name_atom name) {
  const regexp_node* found = nullptr;
  each_group(b, [&](const regexp_node& g) {
    // The first group wins when several share a name. Atom 0 never matches, so a group whose name
    // is 0 cannot be found this way.
    if (found == nullptr && g.group_name == name && g.group_name != 0) found = &g;
  });
  return found;
}

void append_group(utf8_builder& out, const pattern_run& run, const regexp_node& g) {
  int32_t s, e;
  run.span(g, &s, &e);
  out.append_units(run.units() + s, e - s);
}

// The named reference $<name> at dollar; the position after it, or -1 when
// it stays as written.
int64_t named_reference(utf8_builder& out, const pattern_run& run, const char* text,
                        uint32_t length, uint32_t dollar) {
  // The caller has already seen "$<", so the name starts two bytes after the dollar. For "$<yr>"
  // at 0, open is 2, close is 4, the name has 2 bytes and the result is 5. A '>' right after a
  // backslash does not close the name.
  uint32_t open = dollar + 2;
  uint32_t close = open;
  while (close < length && (text[close] != '>' || text[close - 1] == '\\')) close++;
  if (close >= length) return -1;
  uint32_t n = close - open;
  if (n > replacement_name_limit) raise_eval_error(2718, "RegExp グループ不正");
  // Group names are compared as atoms, so the name has to be interned before the lookup, even if
  // no group turns out to carry it.
  name_atom name = atom_intern(text + open, n, name_hash(text + open, n));
  const regexp_node* g = group_named(run.groups(), name);
  if (g == nullptr) return -1;
  append_group(out, run, *g);
  return close + 1;
}

// The replacement with its $n and $<name> references filled in for the
// current match.
void string_expand_replacement(utf8_builder& out, const pattern_run& run, const char* text,
                               uint32_t length, int32_t groups) {
  if (groups > replacement_group_limit) raise_eval_error(2717, "正規表現 $n 不正");
  int32_t references = 0;
  // Start of the literal text not yet copied. It moves only when a reference is replaced, so
  // unknown names and escaped dollars are copied later with the text around them.
  uint32_t plain = 0;
  for (uint32_t k = 0; k < length; k++) {
    // A dollar after a backslash is no reference; both characters reach the result as written.
    if (text[k] != '$' || (k > 0 && text[k - 1] == '\\')) continue;
    int64_t after = -1;
    if (k + 1 < length && text[k + 1] >= '0' && text[k + 1] <= '9') {
      uint32_t d = k + 1;
      int64_t number = 0;
      // All the digits belong to one number: with 2 groups, "$12" means 12 and raises an error
      // instead of being read as "$1" followed by "2". Once the number exceeds groups it stops
      // growing, so a long run of digits cannot overflow it.
      for (; d < length && text[d] >= '0' && text[d] <= '9'; d++)
        number = number > groups ? number : number * 10 + (text[d] - '0');
      if (number < 1 || number > groups) raise_eval_error(2717, "正規表現 $n 不正");
      if (++references > replacement_reference_limit)
        raise_eval_error(2716, "正規表現 置換個数不正");
      out.append(text + plain, k - plain);
      append_group(out, run, *group_number(run.groups(), static_cast<int32_t>(number)));
      after = d;
    } else if (k + 1 < length && text[k + 1] == '<') {
      // The capture goes into its own builder because the literal text before the dollar must be
      // appended first, and only once the name is known to exist.
      utf8_builder named;
      after = named_reference(named, run, text, length, k);
      if (after >= 0) {
        if (++references > replacement_reference_limit)
          raise_eval_error(2716, "正規表現 置換個数不正");
        out.append(text + plain, k - plain);
        out.append(named.data(), named.length());
      }
    }
    if (after < 0) continue;
    plain = static_cast<uint32_t>(after);
    // The loop's k++ then lands on the first byte after the reference.
    k = plain - 1;
  }
  out.append(text + plain, length - plain);
}

// Appends the replacement for the current match: expanded when the RegExp
// has capturing groups, as it stands otherwise.
void append_replacement(utf8_builder& out, const pattern_run& run, value_handle replacement) {
  uint32_t length;
  const char* text = string_text(replacement, &length);
  // Counted on the block of the current match. With no groups, a "$1" in the replacement is copied
  // literally and raises no error.
  int32_t groups = regexp_group_count(run.groups());
  if (groups == 0) {
    out.append(text, length);
  } else {
    string_expand_replacement(out, run, text, length, groups);
  }
}

value_handle receiver_handle(string_cell* receiver) { return get_self_16(receiver); }

value_handle built_string(const utf8_builder& out) { return string_create(out.data(), out.length()); }

value_handle replace_text(string_cell* receiver, value_handle pattern, value_handle replacement) {
  uint32_t length, pattern_length, replacement_length;
  const char* text = receiver_text(receiver, &length);
  const char* needle = string_text(pattern, &pattern_length);
  const char* with = string_text(replacement, &replacement_length);
  // An empty pattern is found at 0, so the replacement goes in front of the text. A '$' in the
  // replacement has no special meaning on this path.
  int64_t at = find_text(text, length, 0, needle, pattern_length);
  if (at < 0) return receiver_handle(receiver);
  utf8_builder out;
  out.append(text, static_cast<uint32_t>(at));
  out.append(with, replacement_length);
  uint32_t after = static_cast<uint32_t>(at) + pattern_length;
  out.append(text + after, length - after);
  return built_string(out);
}

// Every occurrence of a text; the empty text stands before every character
// and at the end.
value_handle replace_all_text(string_cell* receiver, value_handle pattern, value_handle replacement) {
  uint32_t length, pattern_length, replacement_length;
  const char* text = receiver_text(receiver, &length);
  const char* needle = string_text(pattern, &pattern_length);
  const char* with = string_text(replacement, &replacement_length);
  utf8_builder out;
  uint32_t from = 0;
  bool replaced = false;
  if (pattern_length == 0) {
    for (uint32_t k = 0; k < length; k++) {
      auto b = static_cast<unsigned char>(text[k]);
      // Continuation bytes, 0x80 to 0xBF, get no replacement before them, so a multi-byte
      // character is never split. Replacing the empty text in "ab" with "-" gives "-a-b-".
      if (b < 0x80 || b >= 0xC0) out.append(with, replacement_length);
      out.append(text + k, 1);
    }
    out.append(with, replacement_length);
    return built_string(out);
  }
  for (int64_t at; (at = find_text(text, length, from, needle, pattern_length)) >= 0;) {
    out.append(text + from, static_cast<uint32_t>(at) - from);
    out.append(with, replacement_length);
    // Matches do not overlap, and inserted text is not searched again: replacing "aa" by "b" in
    // "aaa" gives "ba".
    from = static_cast<uint32_t>(at) + pattern_length;
    replaced = true;
  }
  if (!replaced) return receiver_handle(receiver);
  out.append(text + from, length - from);
  return built_string(out);
}

// Replaces the first match (all matches when every is set).
value_handle replace_pattern(string_cell* receiver, value_handle pattern, value_handle replacement,
                             bool every) {
  pattern_run run(receiver, regexp_of(pattern));
  utf8_builder out;
  int32_t from = 0;
  bool replaced = false;
  // An empty match ends the loop like a failed search, so from grows on each pass. If the first
  // match is empty, the receiver is returned unchanged.
  while (run.search(from) && run.found_text()) {
    out.append_units(run.units() + from, run.start() - from);
    append_replacement(out, run, replacement);
    from = run.end();
    replaced = true;
    if (!every) break;
  }
  if (!replaced) return receiver_handle(receiver);
  out.append_units(run.units() + from, run.length() - from);
  return built_string(out);
}

// The lead byte's character length (1 for bytes that start none).
uint32_t character_bytes(unsigned char b) {
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  if (b >= 0xF8 && b <= 0xFB) return 5;
  if (b >= 0xFC && b <= 0xFD) return 6;
  return 1;
}

value_handle split_pattern(string_cell* receiver, const regexp_block* re, int32_t limit) {
  pattern_run run(receiver, re);
  value_list pieces;
  int32_t from = 0;
  // Captures count toward the limit too. Splitting "a,b" by /(,)/ gives "a", "," and "b"; with a
  // limit of 2 the result is "a" and ",", and the tail is dropped.
  while (pieces.size() < limit && run.search(from) && run.found_text()) {
    pieces.add(run.piece(from, run.start()));
    each_group(run.groups(), [&](const regexp_node& g) {
      if (pieces.size() < limit) pieces.add(run.group_text(g));
    });
    from = run.end();
  }
  if (pieces.size() < limit) pieces.add(run.piece(from, run.length()));
  return pieces.take_array(10);
}

value_handle split_text(string_cell* receiver, value_handle separator, int32_t limit) {
  uint32_t length;
  const char* text = receiver_text(receiver, &length);
  value_text sep(separator);
  value_list pieces;
  if (sep.length() == 0) {
    for (uint32_t k = 0; k < length && pieces.size() < limit;) {
      uint32_t n = character_bytes(static_cast<unsigned char>(text[k]));
      // A lead byte near the end may announce more bytes than remain; the piece is cut to the rest
      // of the text.
      if (n > length - k) n = length - k;
      pieces.add(string_create(text + k, n));
      k += n;
    }
    return pieces.take_array(10);
  }
  uint32_t from = 0;
  for (int64_t at; pieces.size() < limit &&
                   (at = find_text(text, length, from, sep.text(), sep.length())) >= 0;) {
    pieces.add(string_create(text + from, static_cast<uint32_t>(at) - from));
    from = static_cast<uint32_t>(at) + sep.length();
  }
  // The tail is added even when empty: "a," split by "," gives "a" and "". An empty receiver thus
  // gives one empty piece here, but an empty array with an empty separator.
  if (pieces.size() < limit) pieces.add(string_create(text + from, length - from));
  return pieces.take_array(10);
}

}  // namespace

value_handle string_replace(string_cell* receiver, const value_handle* args, int32_t count) {
  // The replacement is checked before the pattern, so its error is the one raised when both are
  // wrong.
  if (!is_string(args[1])) raise_eval_error(2720, "引数不正(非文字列)");
  if (is_string(args[0])) return replace_text(receiver, args[0], args[1]);
  if (is_regexp(args[0])) return replace_pattern(receiver, args[0], args[1], false);
  raise_eval_error(2725, "引数不正(非文字列)");
}

value_handle string_replaceAll(string_cell* receiver, const value_handle* args, int32_t count) {
  if (!is_string(args[1])) raise_eval_error(2730, "引数不正(非文字列)");
  if (is_string(args[0])) return replace_all_text(receiver, args[0], args[1]);
  if (!is_regexp(args[0])) raise_eval_error(2735, "引数不正(非文字列)");
  // Only a RegExp needs the global flag; a String pattern has returned by now.
  if ((regexp_of(args[0])->flags & regexp_flag_global) == 0)
    raise_eval_error(2732, "引数不正(正規表現のgオプション)");
  return replace_pattern(receiver, args[0], args[1], true);
}

value_handle string_split(string_cell* receiver, const value_handle* args, int32_t count) {
  if (count == 0) {
    uint32_t length;
    const char* text = receiver_text(receiver, &length);
    value_list pieces;
    pieces.add(string_create(text, length));
    return pieces.take_array(10);
  }
  int32_t limit = default_split_limit;
  if (count == 2) {
    if (kind_of(args[1]) != value_kind::integer) raise_eval_error(2740, "引数不正(非整数)");
    limit = integer_value(args[1]);
  }
  // A zero or negative limit gives an empty array without looking at the separator.
  if (limit < 1) return rx_array_new(10);
  if (is_regexp(args[0])) return split_pattern(receiver, regexp_of(args[0]), limit);
  return split_text(receiver, args[0], limit);
}

value_handle string_search(string_cell* receiver, const value_handle* args, int32_t count) {
  pattern_argument pattern(args[0], 0);
  pattern_run run(receiver, pattern.block());
  // An empty match counts as not found and gives -1.
  if (!run.search(0) || !run.found_text()) return integer_create(-1);
  return integer_create(run.start());
}

value_handle string_str_match(string_cell* receiver, const value_handle* args, int32_t count) {
  if (count == 0) {
    value_list pieces;
    pieces.add(string_create("", 0));
    return pieces.take_array(10);
  }
  pattern_argument pattern(args[0], 0);
  pattern_run run(receiver, pattern.block());
  // A text pattern is compiled with flags 0 and so takes this branch, which returns the first
  // match with its details.
  if ((pattern.block()->flags & regexp_flag_global) == 0) {
    if (!run.search(0) || !run.found_text()) return h_null;
    return regexp_exec_result(run.end(), run.start(), run.units(), run.length(), run.groups(),
                              receiver_handle(receiver));
  }
  value_list texts;
  for (int32_t from = 0; run.search(from);) {
    texts.add(run.piece(run.start(), run.end()));
    // Empty matches are kept here, so the extra step is what moves the loop on. After one at the
    // very end, from is length() + 1, and the loop relies on the search failing there.
    from = run.found_text() ? run.end() : run.end() + 1;
  }
  if (texts.size() == 0) return h_null;
  return texts.take_array(10);
}

value_handle string_str_matchAll(string_cell* receiver, const value_handle* args, int32_t count) {
  // The check comes before compiling and concerns RegExp arguments only; other values are compiled
  // with the global flag set.
  if (is_regexp(args[0]) && (regexp_of(args[0])->flags & regexp_flag_global) == 0)
    raise_eval_error(2745, "正規表現のオプション不正");
  pattern_argument pattern(args[0], regexp_flag_global);
  pattern_run run(receiver, pattern.block());
  value_list matches;
  for (int32_t from = 0; run.search(from) && run.found_text(); from = run.end()) {
    int32_t n = regexp_group_count(run.groups());
    value_handle match = rx_array_new(static_cast<uint32_t>(n) + 3);
    matches.add(match);
    value_handle text = run.piece(run.start(), run.end());
    // The match holds at least one UTF-16 unit, so an empty String here means its units gave no
    // UTF-8 text.
    if (cell_as<string_cell>(text)->length == 0) raise_eval_error(2750, "REGEXPのマルチバイト不正");
    rx_array_put(match, text);
    // The captures follow the whole match: /(a)(b)/g over "ab" gives one entry holding "ab", "a"
    // and "b".
    each_group(run.groups(), [&](const regexp_node& g) { rx_array_put(match, run.group_text(g)); });
  }
  return matches.take_array(10);
}

}  // namespace zolk

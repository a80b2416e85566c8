// Parsing Redis key patterns and walking their keys.
#include "database/redis_key_pattern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string_view>
#include <unordered_set>

#include "database/connections.h"
#include "database/redis_columns.h"
#include "database/redis_road.h"
#include "database/redis_words.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/parser.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Turns a key pattern into segments and walks each combination of their values, handing the choice
// to a callback. Splitting comes first, then the nesting order, then the search for references in
// list keys, and only then are lists read and expressions run; a list whose key has references
// waits for the walk, which knows the values to put in. Segment and value texts share the buffer
// p.texts and are named by offset, while the commands sent to Redis share redis_command_words,
// refilled for each one.
constexpr char reference_marker = '$';

[[noreturn]] void raise_pattern(uint32_t code) { raise_eval_error(code, "redis関数のKeyパターン不正"); }
[[noreturn]] void raise_index() { raise_eval_error(6105, "redis関数のindex不正"); }

// The offset is taken before the append, and the closing NUL is not counted in the length;
// sort_values needs it for strcmp.
redis_text_ref add_text(redis_pattern& p, const char* text, uint32_t length) {
  redis_text_ref r{static_cast<uint32_t>(p.texts.size()), length};
  p.texts.append(text, length);
  p.texts.push_back('\0');
  return r;
}

// The view points into p.texts and is lost when an add_text makes the buffer grow, so callers copy
// it into a std::string if they need it longer.
std::string_view view(const redis_pattern& p, redis_text_ref r) { return {p.at(r), r.length}; }

// A number of a script value as a value text.
redis_text_ref add_number(redis_pattern& p, value_handle v) {
  // "%g" keeps six significant digits: 3.0 becomes "3" and 1234567.0 becomes "1.23457e+06".
  char digits[40];
  int n = kind_of(v) == value_kind::integer ? std::snprintf(digits, sizeof digits, "%d", integer_value(v))
                                            : std::snprintf(digits, sizeof digits, "%g", float_value(v));
  return add_text(p, digits, static_cast<uint32_t>(n));
}

// Sends the shared words after checking the Connection is still open.
value_handle read_words(redis_pattern& p, uint8_t* kind) {
  if (!connection_is_open(p.connection)) raise_eval_error(p.connection_code, "データベース接続不正");
  return redis_road->read_words(p.connection, redis_command_words, kind);
}

bool is_number(value_handle v) { return kind_of(v) == value_kind::integer || kind_of(v) == value_kind::float_; }

// A value of an expression segment or Array element, else EVAL `code`.
redis_text_ref add_value(redis_pattern& p, value_handle v, uint32_t code, const char* message) {
  if (kind_of(v) == value_kind::string) {
    uint32_t length;
    const char* bytes = string_text(v, &length);
    return add_text(p, bytes, length);
  }
  if (is_number(v)) return add_number(p, v);
  raise_eval_error(code, "%s", message);
}

// Compares bytes, not numbers, so ascending puts "10" before "9". Direction 0 leaves the order as
// it came, and equal texts keep their places.
void sort_values(const redis_pattern& p, std::vector<redis_text_ref>* values, int8_t direction) {
  if (direction == 0) return;
  std::stable_sort(values->begin(), values->end(), [&p, direction](redis_text_ref a, redis_text_ref b) {
    int c = std::strcmp(p.at(a), p.at(b));
    return direction > 0 ? c < 0 : c > 0;
  });
}

// LRANGE of the list key: its distinct values in fetched order, sorted by
// the direction. A reply that is not a list raises EVAL 6080.
void redis_list_values(redis_pattern& p, const std::string& key, int8_t direction,
                       std::vector<redis_text_ref>* values) {
  redis_command_words.clear();
  redis_command_words.add_text("LRANGE ", 7);
  redis_command_words.add_value(key.data(), static_cast<uint32_t>(key.size()));
  redis_command_words.add_text(" 0 -1", 5);
  uint8_t kind;
  value_handle reply = read_words(p, &kind);
  value_hold hold(reply);
  if (kind != redis_read_array) raise_eval_error(6080, "redis関数のKey型不正");
  const array_cell* a = cell_as<array_cell>(reply);
  std::unordered_set<std::string> seen;
  values->clear();
  for (uint32_t i = 0; i < a->count; i++) {
    value_handle v = array_elements(a)[i];
    if (kind_of(v) != value_kind::string && !is_number(v)) continue;
    redis_text_ref r = add_value(p, v, 6080, "redis関数のKey型不正");
    // Duplicates are judged by text, so an integer 1 and a String "1" count as one value. The
    // repeated text is the last in the buffer, so cutting at its offset removes just that text.
    if (!seen.insert(std::string(view(p, r))).second) {
      p.texts.resize(r.offset);
      continue;
    }
    values->push_back(r);
  }
  sort_values(p, values, direction);
}

// The end of a bracketed segment's text, checked: what follows the closing
// byte is the separator or the end.
const char* closing_of(const char* open, char close, uint32_t unclosed, uint32_t trailing, char separator) {
  // With ':' as separator, "[ids]:x" passes and "[ids]x" raises the trailing code.
  const char* end = find_closing(open + 1, close, *open);
  if (end == nullptr || *end != close) raise_pattern(unclosed);
  if (end[1] != '\0' && end[1] != separator) raise_pattern(trailing);
  return end;
}

// Evaluates an expression segment: an Array gives its values, a String or
// number a fixed value.
void expression_values(redis_pattern& p, redis_segment* s, int8_t direction) {
  // The text in the buffer is followed by '}', not by a NUL, so the parser gets a terminated copy.
  // resolve_segment has checked that the length fits.
  char code[redis_expression_length_limit + 1];
  std::memcpy(code, p.at(s->text), s->text.length);
  code[s->text.length] = '\0';
  uint32_t storage[16];
  statement_list list;
  statement_list_init(&list, storage, 16);
  struct list_scope {
    statement_list* l;
    ~list_scope() { statement_list_release(l); }
  } scope{&list};
  parse_run_time_text(code, &list);
  // Only the last statement's value counts; those before it run for their effects and their values
  // are discarded.
  value_handle last = h_undefined;
  for (int32_t i = 0; i < list.count; i++) {
    value_discard(last);
    last = eval_value(list.items[i]);
  }
  value_hold hold(last);
  if (kind_of(last) == value_kind::array) {
    const array_cell* a = cell_as<array_cell>(last);
    // Set even for an empty Array: the segment then has no value to choose and the walk reaches no
    // key. Unlike list values, repeated elements stay, so [1, 1] visits its keys twice.
    s->varies = true;
    for (uint32_t i = 0; i < a->count; i++)
      s->values.push_back(add_value(p, array_elements(a)[i], 6095, "redis関数のKey構成Arrayの要素不正"));
    sort_values(p, &s->values, direction);
    return;
  }
  s->fixed = add_value(p, last, 6100, "redis関数のKey構成変数の値の型不正");
}

// Splits the pattern text into segments.
void split_segments(redis_pattern& p, uint32_t start) {
  const char sep = p.separator;
  const redis_pattern_codes& codes = *p.codes;
  uint32_t at = start;
  // The separator search ends at the std::string's own terminator, so this must run before a NUL
  // is added to the texts. Nothing is appended during the split, which keeps the pointers below
  // valid.
  const uint32_t end = static_cast<uint32_t>(p.texts.size());
  while (true) {
    if (p.segments.size() == redis_segment_limit) raise_pattern(codes.plain);
    redis_segment s;
    const char* here = p.texts.data() + at;
    const char* stop;
    // A bracket counts only as the first byte of a segment; "a[b]" is plain text.
    if (*here == '[' || *here == '{') {
      const bool list = *here == '[';
      stop = closing_of(here, list ? ']' : '}', list ? codes.list_unclosed : codes.brace_unclosed,
                        list ? codes.list_trailing : codes.brace_trailing, sep);
      s.kind = list ? redis_segment_kind::list : redis_segment_kind::expression;
      s.text = {at + 1, static_cast<uint32_t>(stop - here - 1)};
      // Steps past the closing byte onto the separator or the end, where a plain segment's stop
      // already stands.
      stop++;
    } else {
      stop = std::strchr(here, sep);
      if (stop == nullptr) stop = p.texts.data() + end;
      uint32_t length = static_cast<uint32_t>(stop - here);
      // Only the pattern's last segment can lose blanks, and only if it is plain: "user:7  " ends
      // in "7", while "user :7" raises below.
      if (*stop == '\0' && codes.trim_trailing_blanks)
        while (length > 0 && here[length - 1] == ' ') length--;
      if (std::memchr(here, ' ', length) != nullptr) raise_pattern(codes.plain);
      // An empty plain segment is kept: "a::b" has three segments, and "a:" has two.
      s.text = {at, length};
      s.fixed = s.text;
    }
    p.segments.push_back(std::move(s));
    if (*stop == '\0') return;
    at = static_cast<uint32_t>(stop + 1 - p.texts.data());
  }
}

// The entries of a sort order.
std::vector<redis_nest_entry> sort_entries(uint32_t count, value_handle sort_order) {
  std::vector<redis_nest_entry> order;
  auto add = [&](value_handle index) {
    int8_t direction;
    uint32_t n = redis_parse_index(index, false, count, &direction);
    order.push_back({static_cast<uint16_t>(n), direction});
  };
  if (kind_of(sort_order) == value_kind::array) {
    const array_cell* a = cell_as<array_cell>(sort_order);
    // Indexes run from 1 to at most 511 and none may repeat, so a longer order could not be valid.
    if (a->count >= redis_segment_limit) raise_eval_error(6130, "redis関数のsort index数が多すぎます");
    for (uint32_t i = 0; i < a->count; i++) add(array_elements(a)[i]);
  } else {
    add(sort_order);
  }
  return order;
}

// The given entries (a segment named twice raises 6105), then the other
// segments in pattern order.
std::vector<redis_nest_entry> nesting_candidates(const redis_pattern& p, std::vector<redis_nest_entry> order) {
  // With four segments and an order naming 2, the candidates are 2, 0, 1, 3. The first varying one
  // becomes the outermost loop of the walk. Entries must name segments below the count, as they
  // index `named` unchecked.
  const uint32_t count = static_cast<uint32_t>(p.segments.size());
  std::vector<bool> named(count, false);
  for (const redis_nest_entry& e : order) {
    if (named[e.segment]) raise_index();
    named[e.segment] = true;
  }
  for (uint32_t i = 0; i < count; i++)
    if (!named[i]) order.push_back({static_cast<uint16_t>(i), 0});
  return order;
}

// Resolves the segment's values; whether it varies.
bool resolve_segment(redis_pattern& p, redis_nest_entry e) {
  redis_segment& s = p.segments[e.segment];
  if (s.kind == redis_segment_kind::expression) {
    // Must precede expression_values, which copies the text into an array of this size plus a NUL.
    if (s.text.length > redis_expression_length_limit)
      raise_eval_error(6090, "redis関数のKey構成ArrayのStatement不正");
    expression_values(p, &s, e.direction);
    return s.varies;
  }
  if (s.kind != redis_segment_kind::list) return false;
  s.varies = true;
  // A key with references depends on values chosen during the walk, so its list is read in
  // redis_expand_keys, once for each choice of the outer segments.
  if (s.pieces.empty()) redis_list_values(p, std::string(view(p, s.text)), e.direction, &s.values);
  return true;
}

}  // namespace

const redis_pattern_codes redis_key_pattern_codes = {6135, 6110, 6115, 6120, 6125, 6170, true};

// Segments are added to p.segments without clearing it, so the pattern must come without any. A
// NUL is refused because the split would take it for the end.
void redis_split_pattern(redis_pattern& p, const char* text, uint32_t length) {
  if (std::memchr(text, '\0', length) != nullptr) raise_pattern(p.codes->plain);
  p.texts.assign(text, length);
  split_segments(p, 0);
  p.texts.push_back('\0');
}

void redis_list_pieces(redis_pattern& p, redis_segment* s, const char* mask) {
  // A copy, since add_text below may move the buffer the key lies in.
  const std::string key(view(p, s->text));
  const std::string_view find = mask == nullptr ? std::string_view(key) : std::string_view(mask, key.size());
  size_t start = 0, at;
  while ((at = find.find(reference_marker, start)) != std::string_view::npos) {
    size_t digits = at + 1;
    uint32_t n = 0;
    // Stopping once n reaches the limit keeps it from overflowing; the test below then raises.
    while (digits < find.size() && find[digits] >= '0' && find[digits] <= '9' && n < redis_segment_limit)
      n = n * 10 + static_cast<uint32_t>(find[digits++] - '0');
    if (digits == at + 1 || n >= redis_segment_limit || s->pieces.size() + 1 >= redis_segment_limit)
      raise_pattern(6085);
    // "log$2x" gives {"log", 2} and then the closing {"x", -1}. "$0" is accepted and names the
    // first segment.
    s->pieces.push_back({add_text(p, key.data() + start, static_cast<uint32_t>(at - start)), static_cast<int32_t>(n)});
    start = digits;
  }
  // Empty pieces tell resolve_segment to read the list at once and the walk to use the stored
  // values.
  if (s->pieces.empty()) return;
  s->pieces.push_back({add_text(p, key.data() + start, static_cast<uint32_t>(key.size() - start)), -1});
}

int redis_resolve_pattern(redis_pattern& p, const std::vector<redis_nest_entry>& candidates) {
  for (const redis_nest_entry& e : candidates)
    if (resolve_segment(p, e)) p.order.push_back(e);
  // Varying segments stay at redis_no_value until the walk chooses for them, which is how it
  // detects a reference to a segment not chosen yet.
  p.current.assign(p.segments.size(), redis_text_ref{});
  for (size_t i = 0; i < p.segments.size(); i++)
    if (!p.segments[i].varies) p.current[i] = p.segments[i].fixed;
  return p.order.empty() ? 254 : 0;
}

uint32_t redis_parse_index(value_handle index, bool value_allowed, uint32_t segment_count, int8_t* direction) {
  *direction = 0;
  int64_t n = -1;
  if (value_allowed && redis_is_value_name(index)) return 0;
  if (kind_of(index) == value_kind::integer) {
    n = integer_value(index);
  } else if (kind_of(index) == value_kind::string) {
    uint32_t length;
    const char* text = string_text(index, &length);
    if (value_allowed && length >= 5 && strncasecmp(text, "value", 5) == 0) return 0;
    uint32_t i = 0;
    if (length > 0 && (text[0] == '+' || text[0] == '-')) {
      *direction = text[0] == '+' ? 1 : -1;
      i = 1;
    }
    // A sign alone, "0" and "01" all raise here.
    if (i == length || text[i] < '1' || text[i] > '9') raise_index();
    n = 0;
    for (; i < length; i++) {
      // The test on n comes before the multiplication, so n never passes 5129 however long the
      // text.
      if (text[i] < '0' || text[i] > '9' || n > redis_segment_limit) raise_index();
      n = n * 10 + (text[i] - '0');
    }
  }
  // Values of other kinds arrive with n still -1 and raise here too. With three segments "+2"
  // gives 2 and direction 1, while "3" raises.
  if (n < 1 || n >= segment_count) raise_index();
  return static_cast<uint32_t>(n);
}

int redis_parse_key_pattern(value_handle key_pattern, Connection* c, uint32_t connection_code, redis_pattern* out,
                            redis_order_callback order, void* order_user) {
  redis_pattern& p = *out;
  p.connection = c;
  p.connection_code = connection_code;
  value_handle text = key_pattern, sort_order = h_undefined;
  bool has_sort_order = false;
  if (kind_of(key_pattern) == value_kind::array) {
    const array_cell* a = cell_as<array_cell>(key_pattern);
    if (a->count == 0) raise_pattern(6135);
    text = array_elements(a)[0];
    has_sort_order = a->count > 1;
    if (has_sort_order) sort_order = array_elements(a)[1];
  }
  if (kind_of(text) != value_kind::string) raise_pattern(6135);
  uint32_t length;
  const char* bytes = string_text(text, &length);
  // The limit applies to the text as given, with the leading blanks skipped below.
  if (length == 0 || length > redis_pattern_length_limit) raise_pattern(6135);
  uint32_t skip = 0;
  while (skip < length && bytes[skip] == ' ') skip++;
  redis_split_pattern(p, bytes + skip, length - skip);
  const uint32_t count = static_cast<uint32_t>(p.segments.size());
  std::vector<redis_nest_entry> given;
  // The order needs the segment count, so it follows the split; it is read before any script code
  // in a segment runs.
  if (order != nullptr)
    given = order(count, order_user);
  else if (has_sort_order)
    given = sort_entries(count, sort_order);
  // Must precede the resolving, which reads at once each list whose pieces are empty.
  for (redis_segment& s : p.segments)
    if (s.kind == redis_segment_kind::list) redis_list_pieces(p, &s, nullptr);
  return redis_resolve_pattern(p, nesting_candidates(p, std::move(given)));
}

// Each segment must have a value by now. Empty ones still get their separators, so "a", "" and "b"
// give "a::b".
void redis_append_key(const redis_pattern& p, const redis_current& current, std::string* out) {
  for (size_t i = 0; i < current.size(); i++) {
    if (i > 0) out->push_back(p.separator);
    out->append(p.at(current[i]), current[i].length);
  }
}

void redis_expand_keys(redis_pattern& p, uint32_t depth, const redis_current& current, void* user,
                       redis_key_callback callback) {
  if (depth == p.order.size()) {
    callback(p, current, user);
    return;
  }
  // Choices go into a copy, so the caller's stay as they were. The last segment of the order
  // changes fastest: a, b over 1, 2 visits a1, a2, b1, b2.
  redis_current next = current;
  const redis_nest_entry e = p.order[depth];
  if (p.segments[e.segment].pieces.empty()) {
    for (size_t i = 0; i < p.segments[e.segment].values.size(); i++) {
      next[e.segment] = p.segments[e.segment].values[i];
      redis_expand_keys(p, depth + 1, next, user, callback);
    }
    return;
  }
  std::string key;
  for (const redis_key_piece& piece : p.segments[e.segment].pieces) {
    key.append(p.at(piece.fixed), piece.fixed.length);
    if (piece.segment < 0) continue;
    // The segment named must be fixed or nested further out. If segment 1's key holds "$2" and 2
    // varies, the sort order has to put 2 before 1.
    if (static_cast<size_t>(piece.segment) >= current.size() || current[piece.segment].offset == redis_no_value)
      raise_eval_error(p.codes->reference, "redis関数でfield参照　エラー");
    key.append(p.at(current[piece.segment]), current[piece.segment].length);
  }
  // Texts read for this key lie above the mark and are cut off once their combinations are walked,
  // so the buffer does not grow with each list. A callback must copy what it wants to keep.
  const size_t mark = p.texts.size();
  std::vector<redis_text_ref> values;
  redis_list_values(p, key, e.direction, &values);
  for (redis_text_ref v : values) {
    next[e.segment] = v;
    redis_expand_keys(p, depth + 1, next, user, callback);
  }
  p.texts.resize(mark);
}

value_handle redis_get_joined(redis_pattern& p, const redis_current& current, uint8_t* kind) {
  std::string key;
  redis_append_key(p, current, &key);
  // The walk has finished with its LRANGE words and reply before it calls back, so a callback may
  // refill the shared words here.
  redis_command_words.clear();
  redis_command_words.add_text("GET ", 4);
  redis_command_words.add_value(key.data(), static_cast<uint32_t>(key.size()));
  return read_words(p, kind);
}

}  // namespace zolk

// Binding values into key patterns and walking the bound patterns.
#include "database/redis_bound_pattern.h"

#include <string>
#include <utility>
#include <vector>

#include "database/connections.h"
#include "database/redis_binds.h"
#include "database/redis_words.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

const redis_pattern_codes bound_pattern_codes = {6470, 6450, 6455, 6460, 6465, 6440, false};

// Stands in a list key's mask for the bytes of a bound value.
constexpr char masked_byte = '_';

[[noreturn]] void raise_bind_array(uint32_t code) { raise_eval_error(code, "redis関数のバインド値配列不正"); }

bool is_array(value_handle v) { return kind_of(v) == value_kind::array; }

// Where a marker stands in the pattern text: [start, end) and its N.
struct marker_span {
  uint32_t start;
  uint32_t end;
  uint32_t number;
};

// The pattern as written: its markers, and its segments with the markers
// in place (their texts at the markers' offsets).
struct literal_pattern {
  redis_scanned_command scanned;
  redis_pattern split;
  std::vector<marker_span> markers;
};

// Each marker of the scan is a '%' and the digits after it, and stands
// right after the fixed run before it.
void find_markers(literal_pattern* l) {
  const redis_scanned_command& s = l->scanned;
  uint32_t at = 0;
  for (uint32_t i = 0; i < s.count; i++) {
    const redis_scan_entry& e = s.entries[i];
    if (!e.marker) {
      at = e.number + e.length;
      continue;
    }
    uint32_t end = at + 1;
    while (end < s.length && s.text[end] >= '0' && s.text[end] <= '9') end++;
    l->markers.push_back({at, end, e.number});
    at = end;
  }
}

// Writes bound values into the segments of one bound pattern.
class pattern_binder {
 public:
  explicit pattern_binder(const literal_pattern& l) : literal_(l) {}

  // The pattern with every marker replaced: by value N of the row, or by
  // `value` when row is null.
  redis_pattern bind(const array_cell* row, value_handle value) {
    redis_pattern p;
    p.codes = &bound_pattern_codes;
    next_marker_ = 0;
    for (const redis_segment& s : literal_.split.segments) bind_segment(s, row, value, &p);
    return p;
  }

 private:
  void append_literal(uint32_t from, uint32_t to) {
    text_.append(literal_.scanned.text + from, to - from);
    mask_.append(literal_.scanned.text + from, to - from);
  }

  // A value as the command statements write it, its bytes plain.
  void append_plain(value_handle v) {
    scratch_.clear();
    redis_format_bind_value(v, &scratch_);
    text_.append(scratch_.pointers()[0], scratch_.lengths()[0]);
  }

  // A String as a double-quoted script literal. Besides the backslash, '"', CR
  // and LF, '`', '$' and '/' are escaped (each still reads as itself), so that
  // a marker written inside a template text or a regular expression of the
  // code cannot end it or open a ${...} part.
  void append_script_string(value_handle s) {
    uint32_t length;
    const char* bytes = string_text(s, &length);
    text_.push_back('"');
    for (uint32_t i = 0; i < length; i++) {
      switch (bytes[i]) {
        case '\\': text_.append("\\\\"); break;
        case '"': text_.append("\\\""); break;
        case '\r': text_.append("\\r"); break;
        case '\n': text_.append("\\n"); break;
        case '`': case '$': case '/':
          text_.push_back('\\');
          text_.push_back(bytes[i]);
          break;
        default: text_.push_back(bytes[i]);
      }
    }
    text_.push_back('"');
  }

  // A value as script code: Strings quoted, numbers as written above, an
  // Array's elements joined by ", ".
  void append_script(value_handle v) {
    const value_kind kind = kind_of(v);
    if (kind == value_kind::string) return append_script_string(v);
    if (kind != value_kind::array) return append_plain(v);
    const array_cell* a = cell_as<array_cell>(v);
    for (uint32_t i = 0; i < a->count; i++) {
      if (i > 0) text_.append(", ");
      value_handle e = array_elements(a)[i];
      switch (kind_of(e)) {
        case value_kind::string: append_script_string(e); break;
        case value_kind::integer: case value_kind::float_: append_plain(e); break;
        default: raise_eval_error(6160, "データの型不正");
      }
    }
  }

  void bind_segment(const redis_segment& s, const array_cell* row, value_handle value, redis_pattern* p) {
    text_.clear();
    mask_.clear();
    const uint32_t end = s.text.offset + s.text.length;
    uint32_t at = s.text.offset;
    const std::vector<marker_span>& markers = literal_.markers;
    for (; next_marker_ < markers.size() && markers[next_marker_].start < end; next_marker_++) {
      const marker_span& m = markers[next_marker_];
      append_literal(at, m.start);
      const size_t before = text_.size();
      value_handle v = row == nullptr ? value : array_elements(row)[m.number - 1];
      if (s.kind == redis_segment_kind::expression)
        append_script(v);
      else
        append_plain(v);
      mask_.append(text_.size() - before, masked_byte);
      at = m.end;
    }
    append_literal(at, end);
    redis_segment bound;
    bound.kind = s.kind;
    bound.text = {static_cast<uint32_t>(p->texts.size()), static_cast<uint32_t>(text_.size())};
    p->texts.append(text_);
    p->texts.push_back('\0');
    if (s.kind == redis_segment_kind::plain) {
      if (text_.find(' ') != std::string::npos) raise_eval_error(6470, "redis関数のKeyパターン不正");
      bound.fixed = bound.text;
    } else if (s.kind == redis_segment_kind::expression && text_.size() > redis_expression_length_limit) {
      raise_eval_error(6090, "redis関数のKey構成ArrayのStatement不正");
    }
    p->segments.push_back(std::move(bound));
    if (s.kind == redis_segment_kind::list) redis_list_pieces(*p, &p->segments.back(), mask_.data());
  }

  const literal_pattern& literal_;
  size_t next_marker_ = 0;
  std::string text_;
  std::string mask_;
  redis_words scratch_;
};

// Binds one row (EVAL 6475 when a marker names no value of it).
redis_pattern redis_bind_key_pattern(pattern_binder& binder, const literal_pattern& l, const array_cell* row) {
  if (l.scanned.highest > row->count || !redis_markers_numbered(l.scanned))
    raise_eval_error(6475, "redis関数のバインドindex不正");
  return binder.bind(row, h_undefined);
}

// The bound patterns of the binds, in order, all checked.
std::vector<redis_pattern> bind_all(const literal_pattern& l, value_handle binds, const redis_bind_codes& codes) {
  if (!is_array(binds)) raise_bind_array(codes.not_array);
  const array_cell* a = cell_as<array_cell>(binds);
  if (a->count == 0) raise_bind_array(codes.empty);
  const bool rows = is_array(array_elements(a)[0]);
  if (!rows && l.scanned.highest != 1) raise_eval_error(codes.flat_index, "redis関数のバインドindex不正");
  pattern_binder binder(l);
  std::vector<redis_pattern> bound;
  bound.reserve(a->count);
  for (uint32_t i = 0; i < a->count; i++) {
    value_handle v = array_elements(a)[i];
    if (rows) {
      if (!is_array(v)) raise_bind_array(codes.row_array);
      bound.push_back(redis_bind_key_pattern(binder, l, cell_as<array_cell>(v)));
    } else {
      if (is_array(v)) raise_bind_array(codes.flat_array);
      bound.push_back(binder.bind(nullptr, v));
    }
  }
  return bound;
}

// Reads the lists and evaluates the expressions of a bound pattern (every
// segment keeps its fetched order, nested in pattern order) and walks it.
void walk_bound(redis_pattern& p, void* user, redis_key_callback callback) {
  std::vector<redis_nest_entry> order;
  for (size_t i = 0; i < p.segments.size(); i++) order.push_back({static_cast<uint16_t>(i), 0});
  redis_resolve_pattern(p, order);
  redis_expand_keys(p, 0, p.current, user, callback);
}

}  // namespace

void redis_parse_key_pattern_bound(op_node* node, Connection* c, const redis_bind_codes& codes, void* user,
                                   redis_key_callback callback) {
  value_handle pattern = eval_value(node_operand(node, 1));
  value_hold pattern_hold(pattern);
  literal_pattern l;
  redis_scan_binds(pattern, &l.scanned);
  value_handle binds = h_undefined;
  if (node_operand_count(node) == 2) {
    if (l.scanned.count != 0) raise_eval_error(codes.unbound, "%s", codes.unbound_message);
  } else {
    if (l.scanned.count == 0)
      raise_eval_error(codes.no_marker, "redis関数のcommand文字列不正(文字%%でのBindがありません)");
    binds = eval_value(node_operand(node, 2));
  }
  value_hold binds_hold(binds);
  l.split.codes = &bound_pattern_codes;
  redis_split_pattern(l.split, l.scanned.text, l.scanned.length);
  find_markers(&l);
  std::vector<redis_pattern> bound;
  if (node_operand_count(node) == 2) {
    pattern_binder binder(l);
    bound.push_back(binder.bind(nullptr, h_undefined));
  } else {
    bound = bind_all(l, binds, codes);
  }
  if (!connection_is_open(c)) raise_eval_error(codes.connection, "データベース接続不正");
  for (redis_pattern& p : bound) {
    p.connection = c;
    p.connection_code = codes.connection;
    walk_bound(p, user, callback);
  }
}

}  // namespace zolk

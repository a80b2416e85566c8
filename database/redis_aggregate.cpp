// redis_aggregate: the columns Hash, the group order and the fold of every key.
#include "database/redis_aggregate.h"

#include <algorithm>
#include <vector>

#include "database/aggregate_engine.h"
#include "database/redis_columns.h"
#include "database/redis_key_pattern.h"
#include "database/redis_read_statements.h"
#include "database/redis_road.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Folds the keys of a pattern into an aggregate_state and returns the result as an Array. The
// pattern parse is given redis_aggregate_columns, which reads the columns Hash and answers with
// the nesting order; redis_expand_keys is then given redis_aggregate_callback, which turns a key
// into a row and adds it to the state. Both callbacks receive the same aggregate_walk through
// their user pointer. The engine setup needs the parsed columns and segment count, so it follows
// the parse, and the rows are built only after the walk.
constexpr uint32_t connection_code = 6395;
// Group columns come after every key column, whatever the counts.
constexpr uint16_t group_priority = aggregate_column_limit;

[[noreturn]] void raise_too_many() { raise_eval_error(6385, "redis関数の演算カラム数が多すぎます"); }
[[noreturn]] void raise_group_order(uint32_t code) { raise_eval_error(code, "redis関数のgroup配列不正"); }

// The priority serves only the sort; the entry alone is passed on to the pattern code.
struct order_entry {
  redis_nest_entry entry;
  uint16_t priority;
};

// Orders the columns' nesting entries: key columns before group columns.
bool redis_cmp_byte2(const order_entry& a, const order_entry& b) { return a.priority < b.priority; }

struct aggregate_walk {
  value_handle columns;
  aggregate_state state;
  std::vector<order_entry> order;
  std::vector<uint32_t> referenced;  // the distinct columns other than the value
};

void reference(aggregate_walk* w, uint32_t column) {
  // Column 0 is the key's value, which the callback fills itself, so it is never listed.
  // Duplicates are dropped so that a segment used by several columns is written once per row.
  if (column != 0 && std::find(w->referenced.begin(), w->referenced.end(), column) == w->referenced.end())
    w->referenced.push_back(column);
}

// Calls add for each index of one index or an Array of them.
template <typename Add>
void each_index(value_handle v, Add add) {
  // Place 0 marks a lone index, while Array elements count from 1, so the callback can tell the
  // two forms apart.
  if (kind_of(v) != value_kind::array) {
    add(v, 0);
    return;
  }
  const array_cell* a = cell_as<array_cell>(v);
  for (uint32_t i = 0; i < a->count; i++) add(array_elements(a)[i], i + 1);
}

// Key or group columns; their segments enter the nesting order.
void add_order_columns(aggregate_walk* w, value_handle v, uint32_t count, int32_t* columns, int32_t* column_count,
                       uint16_t priority_base) {
  // An Array of segments 2 and 3 under key gets priorities 0 and 1; under group it gets
  // group_priority and group_priority + 1.
  each_index(v, [&](value_handle index, uint32_t place) {
    // Checked before the store, so each list holds at most aggregate_column_limit - 1 columns.
    if (*column_count + 1 >= aggregate_column_limit) raise_too_many();
    int8_t direction;
    uint32_t n = redis_parse_index(index, true, count, &direction);
    columns[(*column_count)++] = static_cast<int32_t>(n);
    reference(w, n);
    // A single index takes the place of an Array's first.
    const uint16_t priority = static_cast<uint16_t>(priority_base + (place == 0 ? 1 : place - 1));
    // The value column is no segment of the key, so it adds no loop to the walk.
    if (n != 0) w->order.push_back({{static_cast<uint16_t>(n), direction}, priority});
  });
}

// Appends to functions and aggregate_columns in step, so one position in both describes one
// aggregate. A column of -1 means the function reads no column, as for count.
void add_aggregate(aggregate_walk* w, name_atom function, int32_t column) {
  aggregate_state& s = w->state;
  if (s.aggregate_count + 1 >= aggregate_column_limit) raise_too_many();
  s.functions[s.aggregate_count] = function;
  s.aggregate_columns[s.aggregate_count++] = column;
  // The test keeps -1 out of the list, where the unsigned cast would turn it into a huge row
  // index.
  if (column >= 0) reference(w, static_cast<uint32_t>(column));
}

// A direction in the index is parsed and then dropped, as only key and group columns affect the
// nesting order.
uint32_t column_index(value_handle index, uint32_t count) {
  int8_t direction;
  return redis_parse_index(index, true, count, &direction);
}

// Reads the columns Hash into the state and gives the nesting order: the key
// columns' segments, then the group columns'.
std::vector<redis_nest_entry> redis_aggregate_columns(uint32_t count, void* user) {
  auto* w = static_cast<aggregate_walk*>(user);
  aggregate_state& s = w->state;
  const auto* h = cell_as<hash_cell>(w->columns);
  const value_pair* pairs = block_as<value_pair>(h->pairs);
  for (uint32_t i = 0; i < h->count; i++) {
    const value_handle v = pairs[i].value;
    switch (pairs[i].key) {
      case atom_key:
        add_order_columns(w, v, count, s.key_columns, &s.key_count, 0);
        break;
      case atom_group:
        add_order_columns(w, v, count, s.group_columns, &s.group_column_count, group_priority);
        break;
      case atom_sum:
      case atom_max:
      case atom_min:
      case atom_average:
        // Each index becomes an aggregate of its own: sum with an Array of 1 and 2 adds two sums.
        each_index(v, [&](value_handle index, uint32_t) {
          add_aggregate(w, pairs[i].key, static_cast<int32_t>(column_index(index, count)));
        });
        break;
      case atom_count:
        add_aggregate(w, atom_count, -1);
        break;
      case atom_total:
        // This field also tells op_redis_aggregate whether a total was asked for: a negative value
        // there means it was not.
        s.total_column = static_cast<int32_t>(column_index(v, count));
        reference(w, static_cast<uint32_t>(s.total_column));
        break;
      case atom_total_count:
        s.total_count_asked = true;
        break;
      default:
        raise_eval_error(6390, "redis関数のcolumn不正(NOT STRING)");
    }
  }
  // The Hash may name group before key, yet key segments must be the outer loops. With group 1
  // followed by key [3, 2], the entries are pushed as 1, 3, 2 and sorted to 3, 2, 1.
  std::stable_sort(w->order.begin(), w->order.end(), redis_cmp_byte2);
  std::vector<redis_nest_entry> entries;
  for (const order_entry& e : w->order) entries.push_back(e.entry);
  return entries;
}

// Appends the group order's keys: "(" text ")" for a String, the parts of
// an Array of Strings joined by ":".
void build_group_order(value_handle order, aggregate_state* s) {
  const array_cell* groups = cell_as<array_cell>(order);
  s->group_count = groups->count;
  // The keys run together in one text, the parentheses marking each group: the order ["x", ["a",
  // "b"]] gives "(x)(a:b)".
  for (uint32_t g = 0; g < groups->count; g++) {
    value_handle group = array_elements(groups)[g];
    if (kind_of(group) == value_kind::string) {
      get_key_str(group, &s->group_key_text, "(");
    } else if (kind_of(group) == value_kind::array) {
      text_buffer_append(&s->group_key_text, "(", 1);
      const array_cell* parts = cell_as<array_cell>(group);
      for (uint32_t i = 0; i < parts->count; i++) {
        value_handle part = array_elements(parts)[i];
        if (kind_of(part) != value_kind::string) raise_group_order(6415);
        get_key_str(part, &s->group_key_text, i == 0 ? "" : ":");
      }
    } else {
      raise_group_order(6420);
    }
    text_buffer_append(&s->group_key_text, ")", 1);
  }
}

// Borrows the text without copying it and carries its length in count, so the bytes must stay in
// place until the row is folded.
aggregate_slot text_slot(const char* text, uint32_t length) {
  aggregate_slot slot{};
  slot.value.text = text;
  slot.count = length;
  slot.type = slot_text;
  return slot;
}

// One key: the value (its text kept in the pattern's texts while the row
// is folded) and the referenced segments. The slots take their texts only
// once every text is in place, as appending may move the texts.
void redis_aggregate_callback(redis_pattern& p, const redis_current& current, void* user) {
  auto* w = static_cast<aggregate_walk*>(user);
  uint8_t kind;
  value_handle reply = redis_get_joined(p, current, &kind);
  value_hold hold(reply);
  aggregate_slot* row = w->state.row();
  const size_t mark = p.texts.size();
  // Starts from a blank slot because the integer, double and nil cases leave count unset.
  row[0] = {};
  switch (kind) {
    case redis_read_string: {
      uint32_t length;
      const char* text = string_text(reply, &length);
      p.texts.append(text, length);
      row[0].type = slot_text;
      row[0].count = length;
      break;
    }
    case redis_read_integer:
      row[0].type = slot_integer;
      row[0].value.integer = integer_value(reply);
      break;
    case redis_read_double:
      row[0].type = slot_float;
      row[0].value.number = float_value(reply);
      break;
    case redis_read_nil:
      row[0].type = slot_null;
      break;
    default:
      raise_eval_error(6370, "redis関数 reply のデータタイプ　エラー");
  }
  if (row[0].type == slot_text) row[0].value.text = p.texts.data() + mark;
  // Only the slots of referenced columns are written; the row's other segment slots are left as
  // they were.
  for (uint32_t n : w->referenced) row[n] = text_slot(p.at(current[n]), current[n].length);
  aggregate_add_row(&w->state);
  // Drops this key's value text so that texts does not grow with the number of keys. It must
  // follow aggregate_add_row, since the row's slots point into texts.
  p.texts.resize(mark);
}

}  // namespace

namespace ops {

value_handle op_redis_aggregate(op_node* node) {
  Connection* c = redis_connection_operand(node, connection_code);
  aggregate_walk w;
  w.columns = redis_columns_operand(node_operand(node, 2));
  value_hold columns_hold(w.columns);
  if (kind_of(w.columns) != value_kind::hash) raise_eval_error(6400, "redis_aggregateの３番目の引数不正(NOT HASH)");
  value_handle pattern_value = eval_value(node_operand(node, 1));
  value_hold pattern_hold(pattern_value);
  redis_pattern pattern;
  // The column counts, the aggregates and total_column in w.state are filled during this call, so
  // the checks on them have to come after it.
  redis_parse_key_pattern(pattern_value, c, connection_code, &pattern, redis_aggregate_columns, &w);
  aggregate_state& s = w.state;
  const bool ordered = node_operand_count(node) > 3;
  if (ordered) {
    value_handle order = eval_value(node_operand(node, 3));
    value_hold order_hold(order);
    if (kind_of(order) != value_kind::array)
      raise_eval_error(6405, "redis関数のgroup並び順不正(NOT ARRAY) %d", static_cast<int>(order));
    if (s.group_column_count == 0) raise_eval_error(6410, "redis関数のgroup並び順不正(NO GROUP COLUMN)");
    build_group_order(order, &s);
  }
  // Key and group columns alone give nothing to compute; at least one aggregate, total or
  // total_count is required.
  if (s.aggregate_count == 0 && s.total_column < 0 && !s.total_count_asked)
    raise_eval_error(6435, "redis集合関数の引数不正");
  // One bit per feature: 1 for a group order, 2 for group columns, 4 for key columns. Key columns
  // alone give 4 and all three give 7. Bit 1 never appears without bit 2, because an order without
  // group columns was refused above.
  s.layout = static_cast<uint16_t>((ordered ? 1 : 0) + (s.group_column_count > 0 ? 2 : 0) + (s.key_count > 0 ? 4 : 0));
  aggregate_setup(&s, static_cast<int32_t>(pattern.segments.size()));
  redis_expand_keys(pattern, 0, pattern.current, &w, redis_aggregate_callback);
  aggregate_build_rows(&s);
  return aggregate_result_array(&s);
}

}  // namespace ops

}  // namespace zolk

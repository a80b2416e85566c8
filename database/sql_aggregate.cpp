// sql_aggregate: the columns Hash, the group order and the driver's fold.
#include "database/sql_aggregate.h"

#include "database/aggregate_engine.h"
#include "database/binds.h"
#include "database/connections.h"
#include "database/driver_dispatch.h"
#include "database/relational.h"
#include "database/sql_compiler.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Parses the columns Hash into an aggregate_state, runs the query through the driver's fold and
// returns the result Array built from that state. The parsing helpers turn 1-based column numbers
// into 0-based indexes and refuse lists that are too long. op_sql_aggregate needs the state
// complete, with group order and layout, before it starts the driver, so a bad specification is
// refused without running the query.
[[noreturn]] void raise_column_index() { raise_eval_error(6375, "aggregate関数Column Indexが正しくありません"); }
[[noreturn]] void raise_too_many() { raise_eval_error(6375, "aggregate関数のKeyカラム数が多すぎます"); }

// The 0-based index of a column number (an Integer of at least 1).
int32_t column_index(value_handle v) {
  // The kind is tested first, so integer_value is read only from an Integer. Column 3 becomes
  // index 2, and 0 is refused.
  if (kind_of(v) != value_kind::integer || integer_value(v) < 1) raise_column_index();
  return integer_value(v) - 1;
}

// The result points into the Array's own block, so the Array must stay alive and unchanged while
// the items are read.
const uint32_t* array_items(value_handle v, uint32_t* count) {
  const auto* a = cell_as<array_cell>(v);
  *count = a->count;
  return block_as<uint32_t>(a->elements);
}

// key or group: one more column, or an Array's columns in its place.
void set_columns(value_handle v, int32_t* columns, int32_t* count) {
  if (kind_of(v) == value_kind::integer) {
    // A list holds at most aggregate_column_limit - 1 columns; the Array branch below keeps the
    // same bound.
    if (*count + 1 >= aggregate_column_limit) raise_too_many();
    columns[(*count)++] = column_index(v);
    return;
  }
  if (kind_of(v) != value_kind::array) raise_column_index();
  uint32_t n;
  const uint32_t* items = array_items(v, &n);
  if (n >= static_cast<uint32_t>(aggregate_column_limit)) raise_too_many();
  for (uint32_t i = 0; i < n; i++) columns[i] = column_index(items[i]);
  *count = static_cast<int32_t>(n);
}

void add_aggregate(aggregate_state* s, name_atom function, int32_t column) {
  if (s->aggregate_count + 1 >= aggregate_column_limit) raise_too_many();
  // Function and column share one index in two parallel arrays, so the count may move only with
  // the second write.
  s->functions[s->aggregate_count] = function;
  s->aggregate_columns[s->aggregate_count++] = column;
}

void add_aggregates(aggregate_state* s, name_atom function, value_handle v) {
  if (kind_of(v) == value_kind::integer) {
    add_aggregate(s, function, column_index(v));
    return;
  }
  if (kind_of(v) != value_kind::array) raise_column_index();
  uint32_t n;
  const uint32_t* items = array_items(v, &n);
  // Each item becomes an aggregate of its own: sum with [2, 3] adds sum over index 1 and sum over
  // index 2. The limit is checked per item, against aggregates from earlier pairs too.
  for (uint32_t i = 0; i < n; i++) add_aggregate(s, function, column_index(items[i]));
}

}  // namespace

void aggregate_parse_spec(const value_pair* pairs, int32_t count, aggregate_state* s) {
  for (int32_t i = 0; i < count; i++) {
    name_atom key = pairs[i].key;
    value_handle v = pairs[i].value;
    switch (key) {
      case atom_count:
        // Counting reads no column, which -1 marks; real indexes start at 0.
        add_aggregate(s, atom_count, -1);
        break;
      case atom_total_count:
        s->total_count_asked = true;
        break;
      case atom_total:
        if (kind_of(v) != value_kind::integer) raise_column_index();
        s->total_column = column_index(v);
        break;
      case atom_key:
        set_columns(v, s->key_columns, &s->key_count);
        break;
      case atom_group:
        set_columns(v, s->group_columns, &s->group_column_count);
        break;
      case atom_value:
      case atom_sum:
      case atom_max:
      case atom_min:
      case atom_average:
        // Passes the key itself on as the function, so one branch serves all five.
        add_aggregates(s, key, v);
        break;
      default:
        raise_eval_error(6390, "aggregate関数のcolumn不正(KEY STRING)");
    }
  }
}

namespace ops {

value_handle op_sql_aggregate(op_node* node) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* connection = open_connection(first);
  value_discard(first);
  if (connection == nullptr) raise_eval_error(1255, "データベース接続不正");
  sql_object sql;
  Connection* c = stmt_prepare_args(node, rule_select, &sql);
  // Checked here and not through refuse_numbered, which would raise 1275 instead of this
  // function's 6400.
  if (sql.numbered_count != 0) raise_eval_error(6400, "sql_aggregate関数のSQL不正(BIND)");
  bind_buffer binds(counts_wide(c));
  if (sql.entry_count != 0) binds_collect(sql, &binds);
  value_handle columns_hash = eval_value(node_operand(node, 2));
  // Keeps the Hash alive while aggregate_parse_spec reads its pairs in place.
  value_hold columns_hold(columns_hash);
  if (kind_of(columns_hash) != value_kind::hash) raise_eval_error(6401, "sql_aggregate関数の引数不正(NOT HASH)");
  aggregate_state state;
  const auto* h = cell_as<hash_cell>(columns_hash);
  aggregate_parse_spec(block_as<value_pair>(h->pairs), h->count, &state);
  // Key and group columns alone ask for no result: {key: 1} ends here. A total_column below 0
  // means that no total was asked for.
  if (state.aggregate_count == 0 && state.total_column < 0 && !state.total_count_asked)
    raise_eval_error(6435, "sql_aggregate集合関数の引数不正");
  bool ordered = node_operand_count(node) > 3;
  if (ordered) {
    value_handle order = eval_value(node_operand(node, 3));
    value_hold order_hold(order);
    if (kind_of(order) != value_kind::array)
      raise_eval_error(6405, "sql_aggregate関数のgroup並び順不正(NOT ARRAY)");
    // An order can only sort groups, so it needs a group column in the Hash. This also means that
    // layout bit 1 comes only together with bit 2.
    if (state.group_column_count == 0)
      raise_eval_error(6410, "sql_aggregate関数のgroup並び順不正(NO GROUP COLUMN)");
    aggregate_group_order(order, &state);
  }
  // One bit each for a group order (1), group columns (2) and key columns (4): group and key
  // columns without an order give 6, with an order 7.
  state.layout = static_cast<uint16_t>((ordered ? 1 : 0) + (state.group_column_count > 0 ? 2 : 0) +
                                       (state.key_count > 0 ? 4 : 0));
  // The fold leaves its outcome in state, from which the next call builds the Array, so the order
  // of the two is fixed.
  exec_select_aggregate(c, sql, &state, binds);
  return aggregate_result_array(&state);
}

}  // namespace ops

}  // namespace zolk

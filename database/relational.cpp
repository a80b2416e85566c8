// execute and the select statements.
#include "database/relational.h"

#include <new>

#include "database/binds.h"
#include "database/connections.h"
#include "database/driver_dispatch.h"
#include "database/row_record.h"
#include "database/sql_compiler.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

// Runs the relational statements: it compiles the SQL for an open Connection, collects the binds,
// calls the driver and turns the outcome into script values. stmt_prepare_args is their common
// start, and select_statement adds bind collection for the selects. A select sets the callbacks of
// its row_record before run; during the fetch they append rows to a result_list, which take_array
// empties into the returned Array. selectInto sets no row callback: its row stays in the record
// and is stored in the targets afterwards. execute does without select_statement and picks its
// driver call by operands and placeholders.
bool counts_wide(const Connection* c) { return c->kind == db_sqlserver || c->kind == db_db2; }

Connection* stmt_prepare_args(op_node* node, uint32_t rule, sql_object* sql, value_handle* name) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* c = open_connection(first);
  if (c == nullptr) {
    value_discard(first);
    raise_eval_error(1255, "データベース接続不正");
  }
  uint32_t text_operand = 1;
  value_handle name_value = h_undefined;
  if (name != nullptr) {
    name_value = eval_value(node_operand(node, 1));
    if (kind_of(name_value) != value_kind::string) {
      value_discard(name_value);
      raise_eval_error(1260, "JavaScriptの変数名不正");
    }
    text_operand = 2;
  }
  // From here an error drops the name through this hold, until hand_over leaves it to the caller.
  // Without a name it holds just undefined.
  value_hold name_hold(name_value);
  value_handle text = eval_value(node_operand(node, text_operand));
  value_hold hold(text);
  if (kind_of(text) != value_kind::string) raise_eval_error(1265, "SQL文不正");
  uint32_t length;
  const char* bytes = string_text(text, &length);
  sql_compile(sql, bytes, length, rule, *c);
  // Set only once the text has compiled, so after an error the caller's variable is unchanged.
  if (name != nullptr) *name = name_value;
  name_hold.hand_over();
  return c;
}

void refuse_numbered(const sql_object& sql) {
  if (sql.numbered_count != 0) raise_eval_error(1275, "バインド不正");
}

// Relies on the member order sql, connection, binds: stmt_prepare_args fills an sql that must
// already be constructed, and binds needs the finished connection. Reordering the members would
// break both.
select_statement::select_statement(op_node* node, value_handle* name)
    : connection(stmt_prepare_args(node, rule_select, &sql, name)), binds(counts_wide(connection)) {
  refuse_numbered(sql);
  if (name == nullptr) collect_binds();
}

void select_statement::collect_binds() {
  if (sql.entry_count != 0) binds_collect(sql, &binds);
}

int32_t select_statement::run(select_mode mode, row_record* record, void* target) {
  return exec_select(connection, sql, mode, binds, record, target);
}

value_handle row_array(const row_record& r) {
  array_cell* a;
  auto n = static_cast<uint32_t>(r.column_count);
  value_handle array = array_new(n, n + 10, &a);
  uint32_t* elements = block_as<uint32_t>(a->elements);
  for (uint32_t c = 0; c < n; c++) elements[c] = value_retain(row_cell_value(r, static_cast<int32_t>(c)));
  return array;
}

namespace {

int select_row_to_array(row_record* r, int32_t, void* target) {
  static_cast<result_list*>(target)->append(row_array(*r));
  return 0;
}

int select_row_to_hash(row_record* r, int32_t, void* target) {
  auto* list = static_cast<result_list*>(target);
  // Only the values change from row to row; the keys were put into the same pairs by
  // row_column_name before the first row.
  for (int32_t c = 0; c < r->column_count; c++) list->pairs[c].value = row_cell_value(*r, c);
  list->append(hash_create(list->pairs, r->column_count));
  return 0;
}

value_handle select_common(op_node* node, bool exists) {
  select_statement statement(node);
  row_record record;
  record.on_row = select_row_to_array;
  result_list list;
  int32_t rows = statement.run(select_mode::rows, &record, &list);
  // The row Arrays built for the count stay in the list, whose destructor discards them.
  if (exists) return rows > 0 ? h_true : h_false;
  return list.take_array();
}

// The places of selectInto's targets, kept while the query runs (a later
// target may grow an earlier one's container).
class target_places {
 public:
  // Raw memory, so no place exists until keep constructs one; the + 1 keeps the size above zero
  // when there are no targets.
  explicit target_places(uint32_t n)
      : places_(static_cast<kept_place*>(heap_alloc(sizeof(kept_place) * (n + 1)))) {}
  ~target_places() {
    // Destroys just the places constructed so far, as an error may end selectInto between two
    // targets.
    for (uint32_t i = 0; i < count_; i++) places_[i].~kept_place();
    heap_free(places_);
  }
  target_places(const target_places&) = delete;
  target_places& operator=(const target_places&) = delete;

  // Keeps the place that value_ptr names now.
  void keep() { new (&places_[count_++]) kept_place(); }
  kept_place& operator[](uint32_t i) { return places_[i]; }

 private:
  kept_place* places_;
  uint32_t count_ = 0;
};

}  // namespace

namespace ops {

value_handle op_execute(op_node* node) {
  sql_object sql;
  Connection* c = stmt_prepare_args(node, rule_not_select, &sql);
  bind_buffer vars(counts_wide(c));
  if (sql.entry_count != 0) binds_collect(sql, &vars);
  int32_t changes;
  // With a third operand its rows supply the numbered placeholders, while vars, collected
  // beforehand, holds the named and expression binds.
  if (node_operand_count(node) == 3) {
    value_handle binds = eval_value(node_operand(node, 2));
    value_hold hold(binds);
    if (kind_of(binds) != value_kind::array) raise_eval_error(1270, "SQL関数の最終引数不正");
    bind_buffer rows(counts_wide(c));
    int32_t row_count = binds_collect_rows(&rows, binds, sql);
    if (row_count < 0) raise_eval_error(1270, "SQL関数の最終引数不正");
    changes = exec_sql_bind(c, sql, vars, rows, row_count);
  } else {
    // Without bind rows nothing could fill a numbered placeholder, so such a text ends here with
    // 1275.
    refuse_numbered(sql);
    changes = sql.placeholder_count == 0 ? exec_sql_only(c, sql) : exec_sql_bind1(c, sql, vars);
  }
  return integer_create(changes);
}

value_handle op_select(op_node* node) { return select_common(node, false); }

value_handle op_selectExists(op_node* node) { return select_common(node, true); }

value_handle op_selectHash(op_node* node) {
  select_statement statement(node);
  row_record record;
  record.on_row = select_row_to_hash;
  record.on_column_name = atom_intern_text;
  value_pair pairs[column_limit];
  result_list list;
  // Must be set before run, because the column names are written through this pointer ahead of the
  // rows.
  list.pairs = pairs;
  statement.run(select_mode::hashes, &record, &list);
  return list.take_array();
}

value_handle op_selectInto(op_node* node) {
  select_statement statement(node);
  uint32_t targets = node_operand_count(node) - 2;
  target_places places(targets);
  for (uint32_t i = 0; i < targets; i++) {
    value_handle v;
    {
      // Clears the place left by earlier evaluation; otherwise a target that names no place, such
      // as a literal, would pass the check below with a stale one.
      place_clear();
      creating_scope creating;
      v = eval_value(node_operand(node, i + 2));
    }
    if (value_ptr.type == place_type::none) {
      value_discard(v);
      raise_eval_error(1280, "関数selIntoの値設定先不正");
    }
    places.keep();
    value_discard(v);
  }
  row_record record;
  int32_t rows = statement.run(select_mode::into, &record, &targets);
  // Stores only when a row was found: with 0 rows the targets keep their old values and the script
  // gets 0. For "select a, b" into x and y, cell 0 goes to x and cell 1 to y.
  for (uint32_t i = 0; rows == 1 && i < targets; i++) {
    value_handle v = row_cell_value(record, static_cast<int32_t>(i));
    if (!places[i].store(v)) {
      // The refused value is still ours to discard; targets stored before this one keep their new
      // values.
      value_discard(v);
      raise_eval_error(1280, "関数selIntoの値設定先不正");
    }
  }
  return integer_create(rows);
}

}  // namespace ops

}  // namespace zolk

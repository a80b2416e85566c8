// mongo_aggregate: the columns Hash, the sorted find and the row cells.
#include "database/mongo/mongo_aggregate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "database/aggregate_engine.h"
#include "database/mongo/mongo_bson.h"
#include "database/mongo/mongo_cursors.h"
#include "database/mongo/mongo_handles.h"

namespace zolk {

namespace {

// Rows whose texts total no more than this can stay in the buffer inside row_text.
constexpr int32_t row_text_storage = 512;

[[noreturn]] void raise_not_string() { raise_eval_error(6205, "mongo関数のcolumn不正(NOT STRING)"); }

// Reads the columns Hash: every field name becomes a column the first time
// it is named.
struct columns_reader {
  // The reader owns none of these three; mongo_aggregate_collect's caller keeps the state, the
  // name list and the sort document alive.
  aggregate_state* s;
  mongo_name_list* names;
  bson_t* sort;
  // Column numbers handed out: the '}' bytes in the name list, which is
  // what the lookup counts, so every number it gives has a row slot.
  int32_t columns = 0;
  // Counts sort entries, not key columns: a field the key names twice adds one here and two to
  // key_count.
  int32_t sorted = 0;

  // Returns the number of a known name, else adds the name and returns the next free number. A '}'
  // inside a name uses up a number of its own: after "a" (0), "b}c" gets 1 and the next new name
  // gets 3.
  int32_t column(const char* name, uint32_t length) {
    int32_t at = mongo_name_index(name, length, names->names);
    if (at >= 0) return at;
    at = columns;
    names->add(name, length);
    columns += 1 + static_cast<int32_t>(std::count(name, name + length, '}'));
    return at;
  }
  int32_t column(value_handle name) {
    if (kind_of(name) != value_kind::string) raise_not_string();
    uint32_t length;
    const char* text = string_text(name, &length);
    return column(text, length);
  }

  // The test leaves aggregate_count at aggregate_column_limit - 1 at most. Column -1, passed for
  // count, stands for no field.
  void add_aggregate(name_atom function, int32_t column_index) {
    if (s->aggregate_count + 1 >= aggregate_column_limit)
      raise_eval_error(6880, "mongo_aggregate関数の演算カラム数が多すぎます");
    s->functions[s->aggregate_count] = function;
    s->aggregate_columns[s->aggregate_count++] = column_index;
  }
  void add_aggregates(name_atom function, value_handle v) {
    if (kind_of(v) == value_kind::string) {
      add_aggregate(function, column(v));
      return;
    }
    if (kind_of(v) != value_kind::array) raise_eval_error(6885, "mongo_aggregate関数の引数不正(key)");
    const auto* a = cell_as<array_cell>(v);
    // The whole Array is checked before its first name becomes a column. The sum is made in 64
    // bits, so a huge element count cannot wrap past the limit.
    if (static_cast<int64_t>(s->aggregate_count) + a->count >= aggregate_column_limit)
      raise_eval_error(6880, "mongo_aggregate関数の演算カラム数が多すぎます");
    for (uint32_t i = 0; i < a->count; i++) add_aggregate(function, column(array_elements(a)[i]));
  }

  // One key column; a field the key has not named yet gets a sort entry
  // (direction 1 when none is given), also when another member named it.
  void add_key(const char* name, uint32_t length, const value_handle* direction) {
    int32_t at = column(name, length);
    // The search covers the key columns only, not the name list, so a field that sum has already
    // named still gets its sort entry. The key ["a", "a"] fills two key columns but sorts on "a"
    // once.
    bool named = std::find(s->key_columns, s->key_columns + s->key_count, at) != s->key_columns + s->key_count;
    // There is no bound check here; read_key has refused keys of aggregate_column_limit members or
    // more before the first call.
    s->key_columns[s->key_count++] = at;
    if (named) return;
    if (direction == nullptr)
      bson.append_int32(sort, name, static_cast<int>(length), 1);
    else
      mongo_append_value(*direction, sort, name, length);
    sorted++;
  }
  void add_key(value_handle name) {
    if (kind_of(name) != value_kind::string) raise_not_string();
    uint32_t length;
    const char* text = string_text(name, &length);
    add_key(text, length, nullptr);
  }
  // Brings the three forms of the key to add_key. Only the Hash form carries directions; a name or
  // an Array of names passes nullptr and sorts ascending.
  void read_key(value_handle v) {
    s->key_count = 0;
    switch (kind_of(v)) {
      case value_kind::hash: {
        pair_view members = pairs_of(v);
        if (members.count >= static_cast<uint32_t>(aggregate_column_limit))
          raise_eval_error(6850, "mongo_aggregate関数の引数不正(keyは%d個以下)", aggregate_column_limit - 1);
        char index[mongo_index_key_size];
        for (uint32_t i = 0; i < members.count; i++) {
          uint32_t key = members.pairs[i].key & handle_mask;
          if (is_integer_key(key)) {
            // Integer member keys hold a signed number in their low 24 bits. Shifting left and
            // back by 8 copies the sign down, so 0xFFFFFF becomes the field name "-1".
            int n = std::snprintf(index, sizeof index, "%d", static_cast<int32_t>(key << 8) >> 8);
            // The member's value goes to the server as the direction just as the script gave it,
            // -1 sorting descending. A kind BSON conversion does not take raises 6055 in
            // mongo_append_value.
            add_key(index, static_cast<uint32_t>(n), &members.pairs[i].value);
          } else {
            add_key(atom_text(key), atom_text_length(key), &members.pairs[i].value);
          }
        }
        return;
      }
      case value_kind::array: {
        const auto* a = cell_as<array_cell>(v);
        if (a->count >= static_cast<uint32_t>(aggregate_column_limit))
          raise_eval_error(6855, "mongo_aggregate関数の引数不正(key)");
        for (uint32_t i = 0; i < a->count; i++) add_key(array_elements(a)[i]);
        return;
      }
      case value_kind::string:
        add_key(v);
        return;
      default:
        raise_eval_error(6865, "mongo_aggregate関数の引数不正(key)");
    }
  }
  // Group fields share the column numbers of the aggregates and the key but add no sort entry, so
  // grouping alone does not make the server sort.
  void read_group(value_handle v) {
    if (kind_of(v) == value_kind::string) {
      s->group_columns[0] = column(v);
      s->group_column_count = 1;
      return;
    }
    if (kind_of(v) != value_kind::array) raise_eval_error(6875, "mongo_aggregate関数の引数不正(key)");
    const auto* a = cell_as<array_cell>(v);
    if (a->count >= static_cast<uint32_t>(aggregate_column_limit))
      raise_eval_error(6870, "mongo_aggregate関数の引数不正(groupは%d個以下)", aggregate_column_limit - 1);
    s->group_column_count = 0;
    for (uint32_t i = 0; i < a->count; i++) s->group_columns[s->group_column_count++] = column(array_elements(a)[i]);
  }
};

// A row's texts (utf8 values, ObjectId digits), behind the cells that
// point into them; emptied for every document.
class row_text {
 public:
  // The buffer starts in storage_, inside the object itself. That is why copying is deleted: a
  // copy's text would point into the other object.
  row_text() { text_buffer_init(&text, storage_, row_text_storage); }
  ~row_text() { text_buffer_free(&text); }
  row_text(const row_text&) = delete;
  row_text& operator=(const row_text&) = delete;
  text_buffer text;

 private:
  char storage_[row_text_storage];
};

// A text cell: its offset in the row text stands in the cell until the
// document is read (the text may still move as it grows).
void put_text(aggregate_slot* cell, text_buffer* text, const char* bytes, uint32_t length) {
  // With "ab" and "xyz" in one row the cells hold offsets 0 and 2. The end of put_row turns them
  // into data + 0 and data + 2.
  cell->value.integer = text->length;
  text_buffer_append(text, bytes, length);
  cell->type = slot_text;
  cell->count = length;
}

// Stores one field that is a column. Types without a case here, such as dates, arrays and nested
// documents, raise 6210 when a column names them.
void put_cell(const bson_iter_t* field, aggregate_slot* cell, text_buffer* text) {
  switch (bson.iter_type(field)) {
    case BSON_TYPE_DOUBLE:
      cell->type = slot_float;
      cell->value.number = bson.iter_double(field);
      return;
    case BSON_TYPE_UTF8: {
      uint32_t length;
      const char* bytes = bson.iter_utf8(field, &length);
      put_text(cell, text, bytes, length);
      return;
    }
    case BSON_TYPE_INT32:
      cell->type = slot_integer;
      cell->value.integer = bson.iter_int32(field);
      return;
    case BSON_TYPE_INT64:
      // The low 32 bits, 2^32 + 5 giving 5.
      cell->type = slot_integer;
      cell->value.integer = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(bson.iter_int64(field))));
      return;
    case BSON_TYPE_BOOL:
      cell->type = slot_integer;
      cell->value.integer = bson.iter_bool(field) ? 1 : 0;
      return;
    case BSON_TYPE_NULL:
    case BSON_TYPE_UNDEFINED:
      cell->type = slot_null;
      return;
    case BSON_TYPE_OID: {
      char digits[mongo_oid_text_size];
      bson.oid_to_string(bson.iter_oid(field), digits);
      // The size counts the closing NUL, so the cell gets the 24 digits alone.
      put_text(cell, text, digits, mongo_oid_text_size - 1);
      return;
    }
    default:
      raise_eval_error(6210, "mongo集合関数のデータタイプ不正");
  }
}

// The document's fields into the row slots (NULL where it lacks a column);
// fields that are no column are only type-checked.
void put_row(const bson_t* document, aggregate_state* s, const text_buffer& names, text_buffer* text) {
  // The row is reused for every document, so each slot is reset first; otherwise a missing field
  // would show the value of the document before.
  aggregate_slot* row = s->row();
  int32_t n = s->column_count;
  for (int32_t i = 0; i < n; i++) {
    row[i] = {};
    row[i].type = slot_null;
  }
  // Only the length is reset and the storage is kept. Text pointers from the previous row are
  // stale from here on, so a row must be used before the next put_row.
  text->length = 0;
  bson_iter_t field;
  bson.iter_init(&field, document);
  while (bson.iter_next(&field)) {
    const char* key = bson.iter_key(&field);
    int32_t at = mongo_name_index(key, static_cast<uint32_t>(strnlen(key, bson.iter_key_len(&field))), names);
    // The upper bound keeps the lookup's answer inside the row, which has column_count slots.
    if (at >= 0 && at < n)
      put_cell(&field, &row[at], text);
    else if (!mongo_plain_type(bson.iter_type(&field)))
      raise_eval_error(6210, "mongo集合関数のデータタイプ不正");
  }
  // Pointers are set only now, when no more text will be appended; taken earlier, they would
  // dangle once the buffer moved.
  for (int32_t i = 0; i < n; i++)
    if (row[i].type == slot_text) row[i].value.text = text->data + row[i].value.integer;
}

// The source: a collection, or [collection, filter Hash] filling the filter.
mongoc_collection_t* read_source(Connection* c, op_node* node, bson_t* filter) {
  value_handle source = eval_value(node_operand(node, 1));
  value_hold source_hold(source);
  uint32_t index;
  switch (kind_of(source)) {
    case value_kind::string:
    case value_kind::float_:
      return mongo_collection_from_name(c, source, &index);
    case value_kind::array: {
      const auto* a = cell_as<array_cell>(source);
      if (a->count == 0) raise_eval_error(6815, "mongo_aggregate関数の引数不正(collection)");
      const value_handle* elements = array_elements(a);
      mongoc_collection_t* collection = mongo_collection_from_name(c, elements[0], &index);
      // An Array of one element leaves the filter empty, which matches every document. Elements
      // after the second are not looked at.
      if (a->count > 1) {
        if (kind_of(elements[1]) != value_kind::hash) raise_eval_error(6820, "mongo_aggregateのフィルター不正");
        mongo_append_hash(filter, elements[1]);
      }
      return collection;
    }
    default:
      raise_eval_error(6825, "mongo_aggregate関数の引数不正(collection, filter)");
  }
}

// Runs only when a fourth operand is given, and marks that by setting layout to 1;
// op_mongo_aggregate adds its own flags to this value later.
void read_group_order(op_node* node, aggregate_state* s) {
  value_handle order = eval_value(node_operand(node, 3));
  value_hold order_hold(order);
  if (kind_of(order) != value_kind::array || cell_as<array_cell>(order)->count == 0)
    raise_eval_error(6830, "mongo_aggregate関数のgroup並び順不正(NOT ARRAY)");
  aggregate_group_order(order, s);
  s->layout = 1;
}

// The options: the sort of the key fields (when any) and no _id.
void read_columns(op_node* node, aggregate_state* s, mongo_name_list* names, bson_t* options) {
  value_handle columns = eval_value(node_operand(node, 2));
  value_hold columns_hold(columns);
  if (kind_of(columns) != value_kind::hash) raise_eval_error(6845, "mongo_aggregate関数の引数不正(key)");
  pair_view members = pairs_of(columns);
  bson_child sort;
  // With no key fields the sort option is left out altogether. Appending copies the child
  // document, so sort may end with this function.
  if (mongo_aggregate_collect(members.pairs, static_cast<int32_t>(members.count), s, names, sort.get()) > 0)
    bson.append_document(options, "sort", 4, sort.get());
  bson_child projection;
  // Excluding _id alone makes the server send all the other fields, also those no column names.
  // put_row therefore still meets them and checks their types.
  bson.append_int32(projection.get(), "_id", 3, 0);
  bson.append_document(options, "projection", 10, projection.get());
}

}  // namespace

// Pairs are read in Hash order, which fixes the column numbers. For {sum: "price", key: ["shop",
// "price"]} price is column 0 and shop 1, the key columns are 1 and 0, and two sort entries are
// returned.
int32_t mongo_aggregate_collect(const value_pair* pairs, int32_t count, aggregate_state* state,
                                mongo_name_list* names, bson_t* sort) {
  columns_reader r{state, names, sort};
  for (int32_t i = 0; i < count; i++) {
    value_handle v = pairs[i].value;
    switch (pairs[i].key & handle_mask) {
      case atom_value:
      case atom_sum:
      case atom_max:
      case atom_min:
      case atom_average:
        r.add_aggregates(pairs[i].key & handle_mask, v);
        break;
      case atom_count:
        // count takes a place among the aggregates but names no field, so it adds no column.
        r.add_aggregate(atom_count, -1);
        break;
      case atom_key:
        r.read_key(v);
        break;
      case atom_group:
        r.read_group(v);
        break;
      case atom_total:
        state->total_column = r.column(v);
        break;
      case atom_total_count:
        state->total_count_asked = true;
        break;
      default:
        raise_eval_error(6890, "mongo_aggregateのcolumn不正(NOT STRING)");
    }
  }
  // Taken from the counter, not from the number of names, so numbers used up by '}' bytes have
  // slots as well.
  state->column_count = r.columns;
  return r.sorted;
}

namespace ops {

// Reads the operands, sets up the engine, then passes each document through put_row and
// aggregate_add_row before building the result. The group order (operand 3) is evaluated before
// the columns (operand 2), so its errors come first.
value_handle op_mongo_aggregate(op_node* node) {
  aggregate_state state;
  Connection* c = mongo_connection_operand(node, 6810);
  bson_document filter;
  mongoc_collection_t* collection = read_source(c, node, filter.get());
  if (node_operand_count(node) > 3) read_group_order(node, &state);
  bson_document options;
  mongo_name_list names;
  read_columns(node, &state, &names, options.get());
  // {count: 1} or {total_count: 1} alone ends here, since neither names a field.
  if (state.column_count == 0) raise_eval_error(6910, "関数の引数不正(NO COLUMN)");
  // Key and group fields alone are refused: at least one aggregate, a total or a total count has
  // to be asked for.
  if (state.aggregate_count == 0 && state.total_column < 0 && !state.total_count_asked)
    raise_eval_error(6435, "mongo_aggregate集合関数の引数不正");
  // Each part adds a bit of its own: 1 for a group order, 2 for group columns, 4 for key columns.
  // Key and group without an order give 6, all three 7.
  state.layout = static_cast<uint16_t>(state.layout + (state.group_column_count > 0 ? 2 : 0) +
                                       (state.key_count > 0 ? 4 : 0));
  // Needs the final column count, so it comes after read_columns and before the first put_row.
  aggregate_setup(&state, state.column_count);
  mongo_cursor_scope cursor(mongoc.collection_find_with_opts(collection, filter.get(), options.get(), nullptr));
  row_text text;
  const bson_t* document;
  while (mongoc.cursor_next(cursor.get(), &document)) {
    put_row(document, &state, names.names, &text.text);
    aggregate_add_row(&state);
  }
  aggregate_build_rows(&state);
  bson_error_t error;
  // cursor_next returns false both at the end and on a failure. Without this check a search broken
  // off half-way would return its partial figures as a full result.
  if (mongoc.cursor_error(cursor.get(), &error)) raise_eval_error(6920, "mongo_aggregateの検索エラー(%s)", error.message);
  return aggregate_result_array(&state);
}

}  // namespace ops

}  // namespace zolk

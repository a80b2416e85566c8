// mongo_find, mongo_find_hash, record_hash on MongoDB and mongo_count.
#include "database/mongo/mongo_find.h"

#include <cstring>

#include "database/mongo/mongo_bson.h"
#include "database/record_statements.h"
#include "database/mongo/mongo_cursors.h"
#include "database/mongo/mongo_handles.h"
#include "database/mongo/mongo_library.h"

namespace zolk {

namespace {

// Runs queries and hands the documents on as rows, Hashes, one keyed Hash or map columns, and
// counts documents. A query value is read into a find_request, whose collection, filter and
// options go to the driver. The request's name list then places fields into columns. The request
// must outlive the cursor loop, because the rows are built from its key_count and names. Cursor
// errors show only after the loop, so the finds check for them at the end.
constexpr int64_t integer_limit = 2147483647;
// The same number as the slots row_slots keeps on the stack, so a map row needs no heap storage
// for its slots.
constexpr uint32_t map_column_limit = 256;

// The find's documents and what the query gave.
struct find_request {
  mongoc_collection_t* collection = nullptr;
  bson_document filter;
  bson_document options;
  mongo_name_list names;
  uint32_t key_count = 0;
};

bool is_underscore_id(const char* name, uint32_t length) { return length == 3 && std::memcmp(name, "_id", 3) == 0; }

// The projection of the key names (each 1, then _id 0 unless named).
void add_projection(find_request* r, const value_handle* keys, uint32_t count, bool listed) {
  // Keys "name" and "age" give {name: 1, age: 1, _id: 0}. The last entry is needed because the
  // server returns _id unless told not to. With listed set, the names also enter the column list
  // in the same order, which fixes each name's slot.
  bson_child projection;
  bool names_id = false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t length;
    const char* name = string_text(keys[i], &length);
    bson.append_int32(projection.get(), name, static_cast<int>(length), 1);
    names_id = names_id || is_underscore_id(name, length);
    if (listed) r->names.add(name, length);
  }
  if (!names_id) bson.append_int32(projection.get(), "_id", 3, 0);
  // The append copies the finished projection into the options, so it has to come after the last
  // key was added.
  bson.append_document(r->options.get(), "projection", 10, projection.get());
  r->key_count = count;
}

void read_keys(find_request* r, value_handle keys, mongo_find_mode mode) {
  if (kind_of(keys) == value_kind::array) {
    auto* a = cell_as<array_cell>(keys);
    // A keyed Hash needs exactly two fields, one for the member's name and one for its value.
    if (mode == mongo_find_mode::key_hash && a->count != 2) raise_eval_error(6125, "mongo関数の引数不正(key)");
    const value_handle* elements = block_as<value_handle>(a->elements);
    // All the elements are checked before add_projection, which reads each one as a String without
    // a test of its own.
    for (uint32_t i = 0; i < a->count; i++)
      if (kind_of(elements[i]) != value_kind::string) raise_eval_error(6130, "mongo関数の引数不正(key)");
    add_projection(r, elements, a->count, mode != mongo_find_mode::hashes);
    return;
  }
  // One String counts as a list of one key, and its address serves as an array of length 1. A
  // keyed Hash cannot be built from a single key, so that mode falls through to 6140.
  if (kind_of(keys) == value_kind::string && mode != mongo_find_mode::key_hash) {
    add_projection(r, &keys, 1, mode == mongo_find_mode::rows);
    return;
  }
  raise_eval_error(6140, "mongo関数の引数不正(key)");
}

void read_query(Connection* c, find_request* r, value_handle query, mongo_find_mode mode) {
  uint32_t index;
  value_kind k = kind_of(query);
  // A query that is only a collection leaves the filter and the options empty, so it finds every
  // document with all its fields.
  if (k == value_kind::string || k == value_kind::float_) {
    r->collection = mongo_collection_from_name(c, query, &index);
    return;
  }
  if (k != value_kind::array) raise_eval_error(6145, "mongo関数の引数不正(collection, filter, key)");
  auto* a = cell_as<array_cell>(query);
  const value_handle* elements = block_as<value_handle>(a->elements);
  // The count is tested first, because an empty Array has no element to look at.
  if (a->count == 0 || (kind_of(elements[0]) != value_kind::string && kind_of(elements[0]) != value_kind::float_))
    raise_eval_error(6115, "mongo関数の引数不正(collection, filter, key)");
  r->collection = mongo_collection_from_name(c, elements[0], &index);
  if (a->count > 1) {
    if (kind_of(elements[1]) != value_kind::hash) raise_eval_error(6120, "mongo_findのフィルター不正");
    mongo_append_hash(r->filter.get(), elements[1]);
  }
  // The parts are positional: the options can be given only after a filter and keys. Elements past
  // the fourth are not read.
  if (a->count > 2) read_keys(r, elements[2], mode);
  if (a->count > 3) {
    if (kind_of(elements[3]) != value_kind::hash)
      raise_eval_error(6110, "mongo関数の引数不正(option %x, %d)", elements[3], static_cast<int>(a->count));
    mongo_append_hash(r->options.get(), elements[3]);
  }
}

// record_map's query: [collection, filter Hash, columns (1 to 256 Strings)
// [, options Hash]].
void read_map_query(Connection* c, find_request* r, value_handle query) {
  // The kind is tested before the count, since only an Array's cell may be read as one. Unlike
  // mongo_find, the filter and the columns are required here.
  if (kind_of(query) != value_kind::array || cell_as<array_cell>(query)->count < 3)
    raise_eval_error(6175, "mongo_mapの２番目の引数不正");
  auto* a = cell_as<array_cell>(query);
  const value_handle* elements = block_as<value_handle>(a->elements);
  uint32_t index;
  r->collection = mongo_collection_from_name(c, elements[0], &index);
  if (kind_of(elements[1]) != value_kind::hash) raise_eval_error(6180, "mongo_mapのフィルター不正(NOT HASH)");
  mongo_append_hash(r->filter.get(), elements[1]);
  value_handle columns = elements[2];
  if (kind_of(columns) != value_kind::array || cell_as<array_cell>(columns)->count == 0 ||
      cell_as<array_cell>(columns)->count > map_column_limit)
    raise_eval_error(6185, "mongo_mapのcolumn不正");
  auto* names = cell_as<array_cell>(columns);
  const value_handle* name_values = block_as<value_handle>(names->elements);
  for (uint32_t i = 0; i < names->count; i++)
    if (kind_of(name_values[i]) != value_kind::string) raise_eval_error(6190, "mongo_mapのcolumn不正(NOT STRING)");
  // The columns are listed in the given order, so the first name fills slot 0 of each row.
  add_projection(r, name_values, names->count, true);
  if (a->count > 3) {
    if (kind_of(elements[3]) != value_kind::hash) raise_eval_error(6195, "mongo_mapのoption不正");
    mongo_append_hash(r->options.get(), elements[3]);
  }
}

// The parsed statements, released on the way out unless the run took them.
class statements_scope {
 public:
  explicit statements_scope(map_target* map) : map_(map) {}
  ~statements_scope() {
    if (map_ != nullptr) statement_list_release(&map_->statements);
  }
  statements_scope(const statements_scope&) = delete;
  statements_scope& operator=(const statements_scope&) = delete;
  // After this call the destructor does nothing. It must come just before record_map_scoped takes
  // over the statements, or they would be released twice.
  void hand_over() { map_ = nullptr; }

 private:
  map_target* map_;
};

struct map_rows {
  mongoc_cursor_t* cursor;
  const find_request* request;
};

void run_map_rows(void* context, map_target* map) {
  auto* rows = static_cast<map_rows*>(context);
  const bson_t* document;
  while (mongoc.cursor_next(rows->cursor, &document)) {
    value_handle row = mongo_document_to_row(document, rows->request->key_count, rows->request->names.names);
    // A false result ends the reading early, and the documents left in the cursor are not fetched.
    if (!record_map_put_row(map, row)) return;
  }
}

}  // namespace

value_handle mongo_find_run(op_node* node, mongo_find_mode mode) {
  Connection* c = mongo_connection_operand(node, 6105);
  busy_scope busy(c);
  find_request r;
  value_handle query = eval_value(node_operand(node, 1));
  value_hold query_hold(query);
  read_query(c, &r, query, mode);
  // Rows need at least one column, so a query without keys, or with an empty key Array, is
  // refused. The two other modes go on without a projection.
  if (mode == mongo_find_mode::rows && r.key_count == 0)
    raise_eval_error(6150, "mongo関数の引数不正(collection, filter, key)");
  // The driver reports no failure at this call. A refused query shows up as a cursor that yields
  // nothing and then has an error set.
  mongo_cursor_scope cursor(mongoc.collection_find_with_opts(r.collection, r.filter.get(), r.options.get(), nullptr));
  value_handle result;
  if (mode == mongo_find_mode::hashes)
    result = mongo_cursor_to_hashes(cursor.get());
  else if (mode == mongo_find_mode::key_hash)
    result = mongo_cursor_to_keyhash(cursor.get());
  else
    result = mongo_cursor_to_rows(cursor.get(), r.key_count, r.names.names);
  bson_error_t error;
  // The loop ends the same way at the last document and at a failure, so only this check tells
  // them apart. On an error the partial result is discarded before the raise.
  if (mongoc.cursor_error(cursor.get(), &error)) {
    value_discard(result);
    raise_eval_error(6155, "mongo_findの検索エラー(%s)", error.message);
  }
  return result;
}

// The Connection passed in is not used, as mongo_find_run resolves it from the node itself. The
// keyed mode makes a key list, when given, hold exactly two names.
value_handle mongo_record_hash(op_node* node, Connection*) { return mongo_find_run(node, mongo_find_mode::key_hash); }

value_handle mongo_record_map(op_node* node, Connection* c) {
  busy_scope busy(c);
  value_handle text = eval_value(node_operand(node, 2));
  value_hold text_hold(text);
  if (kind_of(text) != value_kind::string) raise_eval_error(6170, "mongo_mapの３番目の引数不正(not eval statement)");
  map_target map;
  int32_t highest;
  // The text is parsed before the query operand is evaluated, so a bad text is refused without a
  // search.
  record_map_parse(text, &map, &highest, {6160, "mongo関数の文字列不正"});
  // Covers the steps between the parse and the run: when reading the query fails, the parsed
  // statements are released here.
  statements_scope statements(&map);
  find_request r;
  {
    // The inner scope lets the query value go before the search. By then the request has the
    // filter, the options and the column names in storage of its own.
    value_handle query = eval_value(node_operand(node, 1));
    value_hold query_hold(query);
    read_map_query(c, &r, query);
  }
  mongo_cursor_scope cursor(mongoc.collection_find_with_opts(r.collection, r.filter.get(), r.options.get(), nullptr));
  map_rows rows{cursor.get(), &r};
  statements.hand_over();
  record_map_scoped(&map, run_map_rows, &rows);
  bson_error_t error;
  // The check comes after the run, so rows read before the failure have already been passed to the
  // map.
  if (mongoc.cursor_error(cursor.get(), &error)) raise_eval_error(6200, "mongo_mapの検索エラー(%s)", error.message);
  return h_undefined;
}

namespace ops {

value_handle op_mongo_find(op_node* node) {
  mongo_connection_operand(node, 6105);
  return mongo_find_run(node, mongo_find_mode::rows);
}

value_handle op_mongo_find_hash(op_node* node) {
  // Checked here first so that a bad connection gives 6106; mongo_find_run would raise 6105 for
  // it.
  mongo_connection_operand(node, 6106);
  return mongo_find_run(node, mongo_find_mode::hashes);
}

value_handle op_mongo_count(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6325);
  busy_scope busy(c);
  value_handle name = eval_value(node_operand(node, 1));
  value_hold name_hold(name);
  uint32_t index;
  mongoc_collection_t* collection = mongo_collection_from_name(c, name, &index);
  // Stays empty when no condition is given, and an empty filter counts every document in the
  // collection.
  bson_document filter;
  if (node_operand_count(node) > 2) {
    value_handle hash = eval_value(node_operand(node, 2));
    value_hold hash_hold(hash);
    if (kind_of(hash) != value_kind::hash) raise_eval_error(6330, "mongo_countの検索条件不正");
    mongo_append_hash(filter.get(), hash);
  }
  bson_error_t error;
  int64_t n = mongoc.collection_count_documents(collection, filter.get(), nullptr, nullptr, nullptr, &error);
  // The driver returns -1 on failure, so this test must come before the upper limit and the
  // conversion.
  if (n < 0) raise_eval_error(6335, "mongo_countの検索エラー(%s)", error.message);
  // Script integers are made from 32 bits: 2147483647 still passes, while 2147483648 is refused
  // instead of wrapping to a negative count.
  if (n > integer_limit) raise_eval_error(6340, "mongo_countの件数オーバーフロー");
  return integer_create(static_cast<int32_t>(n));
}

}  // namespace ops

}  // namespace zolk

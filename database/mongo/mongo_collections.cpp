// mongo_get_collection, mongo_collection_name, mongo_create_collection,
// mongo_exists_collection, mongo_rename_collection, mongo_drop_collection.
#include "database/mongo/mongo_collections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "database/mongo/mongo_handles.h"

namespace zolk {

namespace {

// Limits the whole operand, database and dot included, to 1023 bytes.
constexpr uint32_t name_buffer_size = 1024;
constexpr uint32_t failure_text_size = 2048;
// The server error code that op_mongo_create_collection accepts as "already there" instead of
// raising.
constexpr uint32_t collection_existed = 48;

// The codes of one statement's name checks, and its text for a missing
// current database.
struct name_codes {
  // Each operation has its own numbers, so the code alone tells which statement refused the name
  // and why.
  uint32_t not_string, empty_database, empty_collection, no_database, empty_name;
  const char* no_database_message;
};

constexpr name_codes create_codes{6720, 6725, 6730, 6735, 6740, "データベースを指定していません"};
constexpr name_codes exists_codes{6825, 6830, 6835, 6840, 6845, "データベースを指定していません"};
constexpr name_codes rename_codes{6635, 6640, 6645, 6650, 6655, "データベース指定がありません"};

// Holds copies, so the names outlive the script value they were read from and c_str() gives the
// NUL-terminated texts the driver calls take.
struct split_name {
  std::string database;
  std::string collection;
};

// "database.collection", split at the first '.', or "collection" in the
// current database.
split_name name_operand(Connection* c, op_node* node, uint32_t operand, const name_codes& codes) {
  value_handle v = eval_value(node_operand(node, operand));
  value_hold hold(v);
  if (kind_of(v) != value_kind::string) raise_eval_error(codes.not_string, "コレクション名不正");
  uint32_t length;
  const char* text = string_text(v, &length);
  bool fits = length < name_buffer_size;
  // Only the first dot counts: "a.b.c" is collection "b.c" in database "a", since collection names
  // may contain dots themselves.
  const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
  split_name name;
  if (dot != nullptr) {
    // ".x" is refused for its empty database and "x." below for its empty collection. A dotted
    // name that is too long shares the code of the second case.
    if (dot == text) raise_eval_error(codes.empty_database, "データベース名不正");
    if (dot + 1 == text + length || !fits) raise_eval_error(codes.empty_collection, "コレクション名不正");
    name.database.assign(text, static_cast<size_t>(dot - text));
    name.collection.assign(dot + 1, static_cast<size_t>(text + length - dot - 1));
    return name;
  }
  // Only a name without a dot reaches this point, so a dotted one works without a current
  // database. The database is checked first: an empty name with none selected reports no_database,
  // not empty_name.
  mongo_connection* m = mongo_fields(c);
  if (m->database == nullptr) raise_eval_error(codes.no_database, "%s", codes.no_database_message);
  if (length == 0 || !fits) raise_eval_error(codes.empty_name, "コレクション名不正");
  name.database = mongo_database_name(m->database_index);
  name.collection.assign(text, length);
  return name;
}

mongoc_database_t* database_of(Connection* c, const split_name& name) {
  uint32_t index;
  return mongo_database_cached(mongo_fields(c)->client, name.database.data(),
                               static_cast<uint32_t>(name.database.size()), &index);
}

// Resolves operand 1 to a collection and its index; the index is what handles and
// mongo_collection_renamed work with.
mongoc_collection_t* collection_operand(Connection* c, op_node* node, uint32_t* index) {
  value_handle v = eval_value(node_operand(node, 1));
  value_hold hold(v);
  return mongo_collection_from_name(c, v, index);
}

}  // namespace

namespace ops {

value_handle op_mongo_get_collection(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6630);
  busy_scope busy(c);
  uint32_t index;
  // Only the index is wanted here; the returned pointer is dropped.
  collection_operand(c, node, &index);
  return mongo_collection_handle(index);
}

value_handle op_mongo_collection_name(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6615);
  busy_scope busy(c);
  value_handle v = eval_value(node_operand(node, 1));
  value_hold hold(v);
  uint32_t index;
  // Goes through mongo_collection_handle_of, not collection_operand as its neighbours do; a value
  // for which that gives nullptr raises 6620.
  mongoc_collection_t* collection = mongo_collection_handle_of(v, &index);
  if (collection == nullptr) raise_eval_error(6620, "コレクション不正");
  const char* name = mongoc.collection_get_name(collection);
  return string_create(name, static_cast<uint32_t>(std::strlen(name)));
}

// Returns a handle whether the collection is new or was there before, so a script may call it
// repeatedly with the same name.
value_handle op_mongo_create_collection(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6715);
  busy_scope busy(c);
  split_name name = name_operand(c, node, 1, create_codes);
  mongoc_database_t* database = database_of(c, name);
  bson_error_t error;
  mongoc_collection_t* collection =
      mongoc.database_create_collection(database, name.collection.c_str(), nullptr, &error);
  if (collection == nullptr) {
    if (error.code != collection_existed) raise_eval_error(6745, "collectionの作成に失敗しました");
    // The failed create left no collection object, so one is obtained for the existing name; both
    // ways then meet in mongo_collection_keep.
    collection = mongoc.database_get_collection(database, name.collection.c_str());
  }
  return mongo_collection_handle(mongo_collection_keep(mongo_fields(c)->client, collection));
}

value_handle op_mongo_exists_collection(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6820);
  busy_scope busy(c);
  split_name name = name_operand(c, node, 1, exists_codes);
  // Zeroed because false means either "not there" or "the check failed". Only a code other than 0
  // shows the failure and raises 6850; otherwise the answer is 0.
  bson_error_t error{};
  bool exists = mongoc.database_has_collection(database_of(c, name), name.collection.c_str(), &error);
  if (!exists && error.code != 0) raise_eval_error(6850, "collectionの存在チェックに失敗しました");
  return integer_create(exists ? 1 : 0);
}

value_handle op_mongo_rename_collection(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6625);
  busy_scope busy(c);
  uint32_t index;
  mongoc_collection_t* collection = collection_operand(c, node, &index);
  split_name name = name_operand(c, node, 2, rename_codes);
  bson_error_t error;
  // The argument true lets the server drop a collection that already has the new name, so a rename
  // can replace existing data.
  if (!mongoc.collection_rename(collection, name.database.c_str(), name.collection.c_str(), true, &error))
    raise_eval_error(6660, "mongo_rename_collectionのエラー(%s)", error.message);
  // Reached only after the server has accepted the rename; a failure raises above and leaves the
  // entry for this index under its old name.
  mongo_collection_renamed(index, (name.database + "." + name.collection).c_str());
  return h_undefined;
}

// A failed drop does not raise: the script gets undefined on success and a message String on
// failure, so it has to look at the result.
value_handle op_mongo_drop_collection(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6540);
  busy_scope busy(c);
  uint32_t index;
  mongoc_collection_t* collection = collection_operand(c, node, &index);
  bson_error_t error;
  if (mongoc.collection_drop_with_opts(collection, mongo_fields(c)->operation_options, &error)) return h_undefined;
  char text[failure_text_size];
  int n = std::snprintf(text, sizeof text, "mongo_drop_collectionの失敗(%s)", error.message);
  // snprintf returns the length the full text would have had. For a message of 3000 bytes the
  // buffer holds 2047 and the NUL, and the minimum keeps the String within that.
  return string_create(text, std::min(static_cast<uint32_t>(n), failure_text_size - 1));
}

}  // namespace ops

}  // namespace zolk

// mongo_use_db, mongo_current_db, mongo_get_database, mongo_drop_db and
// mongo_collection_names.
#include "database/mongo/mongo_databases.h"

#include <cstring>

#include "database/mongo/mongo_bson.h"
#include "database/mongo/mongo_handles.h"

namespace zolk {

namespace {

// Chooses, names, drops and inspects databases through the Connection's client. A database
// argument becomes a name in mongo_database_argument, and mongo_database_cached turns that name
// into a driver object and an index. The connection keeps both for its current database: the
// pointer says whether one is set and the index finds its name. They change together through
// set_current, and a dropped database must leave the connection before its cache entry goes.
constexpr const char* bad_name = "データベース名不正";

// The text of a non-empty String, else EVAL code "message".
const char* database_text(value_handle v, uint32_t code, const char* message, uint32_t* length) {
  *length = 0;
  // A value that is no String leaves the length at 0, so the test below refuses it and an empty
  // String alike.
  const char* text = kind_of(v) == value_kind::string ? string_text(v, length) : nullptr;
  if (*length == 0) raise_eval_error(code, "%s", message);
  return text;
}

// A null database means that none is current. The index 0 stored with it carries no meaning, so
// readers must test the pointer first.
void set_current(mongo_connection* m, mongoc_database_t* database, uint32_t index) {
  m->database = database;
  m->database_index = index;
}

// The database the operand names, through the Connection's client.
mongoc_database_t* database_operand(Connection* c, op_node* node, uint32_t code, uint32_t* index) {
  value_handle v = eval_value(node_operand(node, 1));
  value_hold hold(v);
  // The name is a copy, so it does not depend on the operand's value, which is held only until
  // this function returns.
  std::string name = mongo_database_argument(v, code, bad_name);
  return mongo_database_cached(mongo_fields(c)->client, name.data(), static_cast<uint32_t>(name.size()), index);
}

}  // namespace

std::string mongo_database_argument(value_handle v, uint32_t code, const char* message) {
  std::string name;
  // A live handle is tried first; any other value must then pass as a non-empty String.
  if (mongo_database_handle_name(v, &name)) return name;
  uint32_t length;
  const char* text = database_text(v, code, message, &length);
  return std::string(text, length);
}

namespace ops {

value_handle op_mongo_use_db(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6545);
  busy_scope busy(c);
  mongo_connection* m = mongo_fields(c);
  uint32_t index;
  mongoc_database_t* database = database_operand(c, node, 6550, &index);
  // The switch comes after the lookup, so an argument that is refused leaves the former current
  // database in place.
  set_current(m, database, index);
  return h_undefined;
}

value_handle op_mongo_current_db(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6665);
  mongo_connection* m = mongo_fields(c);
  if (m->database == nullptr) return h_undefined;
  const char* name = mongo_database_name(m->database_index);
  return string_create(name, static_cast<uint32_t>(std::strlen(name)));
}

value_handle op_mongo_get_database(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6685);
  busy_scope busy(c);
  value_handle v = eval_value(node_operand(node, 1));
  value_hold hold(v);
  uint32_t length;
  // This statement takes only a String: it calls database_text directly, so a database handle
  // value is refused with 6690.
  const char* text = database_text(v, 6690, bad_name, &length);
  uint32_t index;
  // The handle value is made from the index, so the returned object is not needed. The current
  // database stays as it was.
  mongo_database_cached(mongo_fields(c)->client, text, length, &index);
  return mongo_database_handle(index);
}

value_handle op_mongo_drop_db(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6670);
  busy_scope busy(c);
  mongo_connection* m = mongo_fields(c);
  uint32_t index;
  mongoc_database_t* database = database_operand(c, node, 6675, &index);
  // The cached object is compared by pointer. Clearing the match keeps the connection from holding
  // an object that mongo_database_forget is about to give up.
  if (m->database == database) set_current(m, nullptr, 0);
  bson_error_t error;
  if (!mongoc.database_drop_with_opts(database, nullptr, &error))
    raise_eval_error(6680, "mongo_drop_dbのエラー(%s)", error.message);
  // The drop still needs the cached object, so it is forgotten only afterwards. When the drop
  // fails, the raise above leaves the cache entry in place.
  mongo_database_forget(index);
  return h_undefined;
}

value_handle op_mongo_collection_names(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6695);
  busy_scope busy(c);
  mongo_connection* m = mongo_fields(c);
  mongoc_database_t* database = m->database;
  uint32_t index;
  if (node_operand_count(node) > 1) {
    // A database given here serves this one call and does not become the current one.
    database = database_operand(c, node, 6700, &index);
  } else if (database == nullptr) {
    raise_eval_error(6705, "%s", bad_name);
  }
  bson_error_t error;
  char** names = mongoc.database_get_collection_names_with_opts(database, nullptr, &error);
  if (names == nullptr) raise_eval_error(6710, "mongo_collection_namesのエラー(%s)", error.message);
  // Frees the driver's strings and their array on the way out, after the list has been built from
  // them.
  struct names_scope {
    char** names;
    ~names_scope() { bson.strfreev(names); }
  } scope{names};
  bson_value_list list;
  // The array ends with a null pointer, so a database without collections gives an empty Array.
  for (char** name = names; *name != nullptr; name++)
    list.append(0, string_create(*name, static_cast<uint32_t>(std::strlen(*name))));
  return list.to_array();
}

}  // namespace ops

}  // namespace zolk

// mongo_insert, mongo_delete_one and mongo_delete_many.
#include "database/mongo/mongo_write.h"

#include <cstring>

#include "database/hash_template.h"
#include "database/mongo/mongo_bson.h"
#include "database/mongo/mongo_handles.h"

namespace zolk {

namespace {

// The codes of one statement's bind row checks.
struct bind_codes {
  // In the order of the checks: the rows are no array, there are none, the first row is no array,
  // a later row is no array, a row is too short for the highest bind index.
  uint32_t not_array, empty, first_not_array, row_not_array, index;
  const char* rows_message;
};

constexpr bind_codes insert_codes{6385, 6390, 6395, 6400, 6405, "Bind values不正"};
constexpr bind_codes delete_codes{6500, 6505, 6510, 6520, 6525, "Bindのvalues不正"};

// Evaluates the template once per bind row, handing each Hash to put.
template <typename Put>
void for_each_bound_hash(value_handle text, value_handle rows, const bind_codes& codes, Put put) {
  int32_t highest;
  value_handle hash_template = mongo_hash_template(text, &highest);
  value_hold template_hold(hash_template);
  if (kind_of(rows) != value_kind::array) raise_eval_error(codes.not_array, "%s", codes.rows_message);
  mongo_row_slot slot;
  auto* a = cell_as<array_cell>(rows);
  const value_handle* elements = block_as<value_handle>(a->elements);
  // Must come before the first element is read. It also means that a bound statement with no rows
  // raises instead of doing nothing.
  if (a->count == 0) raise_eval_error(codes.empty, "%s", codes.rows_message);
  if (kind_of(elements[0]) != value_kind::array) raise_eval_error(codes.first_not_array, "%s", codes.rows_message);
  // Each row is checked just before its hash is handed on. For mongo_delete the rows ahead of a
  // bad one have therefore been carried out already, while mongo_insert has only collected
  // documents and sends none.
  for (uint32_t i = 0; i < a->count; i++) {
    value_handle row = elements[i];
    slot.set(row);
    if (kind_of(row) != value_kind::array) raise_eval_error(codes.row_not_array, "%s", codes.rows_message);
    if (cell_as<array_cell>(row)->count < static_cast<uint32_t>(highest))
      raise_eval_error(codes.index, "Bind Index不正");
    value_handle hash = hash_template_eval(hash_template);
    value_hold hash_hold(hash);
    // The hash is held for this round only, so put has to finish with it before returning.
    put(hash);
  }
}

// The documents of one insert, destroyed with the list.
class document_list {
 public:
  document_list() = default;
  ~document_list() {
    for (uint32_t i = 0; i < count_; i++) bson.destroy(documents_[i]);
    // The list starts out pointing at its own member none_, which is not heap memory and must not
    // be freed.
    if (documents_ != &none_) heap_free(documents_);
  }
  document_list(const document_list&) = delete;
  document_list& operator=(const document_list&) = delete;
  // To be called at most once and before add, since an earlier block would not be freed. With 0
  // the pointer stays on none_.
  void reserve(uint32_t n) {
    if (n == 0) return;
    documents_ = static_cast<bson_t**>(heap_alloc(size_t{n} * sizeof(bson_t*)));
  }
  // After reserve of room for one more.
  void add(value_handle hash) {
    bson_t* d = bson.new_();
    // Entered in the list before it is filled, so that the destructor finds it even if a value
    // cannot be converted.
    documents_[count_++] = d;
    mongo_append_hash(d, hash);
  }
  // Never null, even for no documents (libmongoc aborts on a null array).
  const bson_t** data() { return const_cast<const bson_t**>(documents_); }
  uint32_t count() const { return count_; }

 private:
  bson_t* none_ = nullptr;
  bson_t** documents_ = &none_;
  uint32_t count_ = 0;
};

void read_documents(op_node* node, document_list* documents) {
  value_handle given = eval_value(node_operand(node, 2));
  value_hold given_hold(given);
  bool has_rows = node_operand_count(node) > 3;
  switch (kind_of(given)) {
    case value_kind::array: {
      if (has_rows) raise_eval_error(6365, "mongo_insertでOptionは使用できません");
      auto* a = cell_as<array_cell>(given);
      const value_handle* elements = block_as<value_handle>(a->elements);
      // All elements are checked before the first document is built.
      for (uint32_t i = 0; i < a->count; i++)
        if (kind_of(elements[i]) != value_kind::hash) raise_eval_error(6370, "mongo_insertのカラム不正");
      documents->reserve(a->count);
      for (uint32_t i = 0; i < a->count; i++) documents->add(elements[i]);
      return;
    }
    case value_kind::hash:
      if (has_rows) raise_eval_error(6375, "mongo_insertでOptionは使用できません");
      documents->reserve(1);
      documents->add(given);
      return;
    case value_kind::string: {
      if (!has_rows) raise_eval_error(6380, "引数個数不正");
      value_handle rows = eval_value(node_operand(node, 3));
      value_hold rows_hold(rows);
      // Other kinds are left to for_each_bound_hash, which raises before it hands on any hash, so
      // add never runs without room.
      if (kind_of(rows) == value_kind::array) documents->reserve(cell_as<array_cell>(rows)->count);
      for_each_bound_hash(given, rows, insert_codes, [documents](value_handle hash) { documents->add(hash); });
      return;
    }
    default:
      raise_eval_error(6410, "mongo_insertの第３引数不正");
  }
}

mongoc_collection_t* collection_operand(Connection* c, op_node* node) {
  value_handle name = eval_value(node_operand(node, 1));
  value_hold name_hold(name);
  uint32_t index;
  return mongo_collection_from_name(c, name, &index);
}

using delete_operation = bool (*)(mongoc_collection_t*, const bson_t*, const bson_t*, bson_t*, bson_error_t*);

// Sends one delete request for one filter and returns the number deleted. The caller passes the
// failure code, as the plain and the bound form report different ones.
uint32_t delete_one_filter(mongoc_collection_t* collection, delete_operation operation, bson_t* options,
                           value_handle hash, uint32_t failure_code) {
  bson_document filter;
  mongo_append_hash(filter.get(), hash);
  bson_t reply;
  bson.init(&reply);
  bson_error_t error;
  if (!operation(collection, filter.get(), options, &reply, &error)) {
    bson.destroy(&reply);
    raise_eval_error(failure_code, "mongo_deleteの失敗(%s)", error.message);
  }
  return mongo_reply_count(&reply, "deletedCount");
}

// mongo_delete_one (which 1) and mongo_delete_many (which 2).
value_handle mongo_delete(op_node* node, int which) {
  Connection* c = mongo_connection_operand(node, 6485);
  busy_scope busy(c);
  mongoc_collection_t* collection = collection_operand(c, node);
  // The two libmongoc functions share a signature, so the choice between them is made once and the
  // rest is common.
  delete_operation operation = which == 1 ? mongoc.collection_delete_one : mongoc.collection_delete_many;
  bson_t* options = mongo_fields(c)->operation_options;
  value_handle given = eval_value(node_operand(node, 2));
  value_hold given_hold(given);
  uint32_t deleted = 0;
  if (kind_of(given) == value_kind::hash) {
    deleted = delete_one_filter(collection, operation, options, given, 6490);
  } else if (kind_of(given) == value_kind::string) {
    if (node_operand_count(node) < 4) raise_eval_error(6495, "引数個数不正(Bind Valuesがない)");
    value_handle rows = eval_value(node_operand(node, 3));
    value_hold rows_hold(rows);
    // One request per row, with the counts added up. If a row fails, the deletes of earlier rows
    // are not taken back here.
    for_each_bound_hash(given, rows, delete_codes, [&](value_handle hash) {
      deleted += delete_one_filter(collection, operation, options, hash, 6530);
    });
  } else {
    raise_eval_error(6535, "mongo_deleteの検索条件不正");
  }
  return integer_create(static_cast<int32_t>(deleted));
}

}  // namespace

// Takes over the reply and destroys it, so callers must not touch it afterwards. A missing field,
// or one that is neither a 32-bit nor a 64-bit integer, gives 0.
uint32_t mongo_reply_count(bson_t* reply, const char* field) {
  // Ties the destruction to leaving the function, so that each of the returns below needs no call
  // of its own.
  struct reply_scope {
    bson_t* reply;
    ~reply_scope() { bson.destroy(reply); }
  } scope{reply};
  bson_iter_t iter;
  if (!bson.iter_init(&iter, reply)) return 0;
  while (bson.iter_next(&iter)) {
    if (std::strcmp(bson.iter_key(&iter), field) != 0) continue;
    // The statements return 32-bit integers, so a 64-bit count raises instead of being cut.
    if (bson.iter_type(&iter) == BSON_TYPE_INT64) raise_eval_error(6355, "64ビットの整数は使用できません");
    return bson.iter_type(&iter) == BSON_TYPE_INT32 ? static_cast<uint32_t>(bson.iter_int32(&iter)) : 0;
  }
  return 0;
}

namespace ops {

value_handle op_mongo_insert(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6360);
  busy_scope busy(c);
  mongoc_collection_t* collection = collection_operand(c, node);
  document_list documents;
  // Every document is built before anything is sent, and all of them go out in one request.
  read_documents(node, &documents);
  bson_t reply;
  bson.init(&reply);
  bson_error_t error;
  if (!mongoc.collection_insert_many(collection, documents.data(), documents.count(),
                                     mongo_fields(c)->operation_options, &reply, &error)) {
    // Only the failure path destroys the reply here; otherwise mongo_reply_count does.
    bson.destroy(&reply);
    raise_eval_error(6415, "mongo_insertの失敗(%s)", error.message);
  }
  return integer_create(static_cast<int32_t>(mongo_reply_count(&reply, "insertedCount")));
}

value_handle op_mongo_delete_one(op_node* node) { return mongo_delete(node, 1); }
value_handle op_mongo_delete_many(op_node* node) { return mongo_delete(node, 2); }

}  // namespace ops

}  // namespace zolk

// mongo_update_one and mongo_update_many.
#include "database/mongo/mongo_update.h"

#include <cstring>
#include <vector>

#include "database/hash_template.h"
#include "database/mongo/mongo_bson.h"
#include "database/mongo/mongo_cursors.h"
#include "database/mongo/mongo_handles.h"
#include "database/mongo/mongo_write.h"

namespace zolk {

namespace {

// Carries out updates given either as hashes or as bind texts with rows. The operators hash is
// flattened into a list of entries, one for each field under an operator, and the operators used
// decide the route: one request to the server, or a find whose documents are each passed through
// the entries and written back. Entries are shared by all documents of one find, so their applied
// bit has to be reset before each document. They borrow names and operands from the operators
// hash, which must stay alive until the update is done.
constexpr uint16_t entry_applied = 1;
// These two bits come from the operator and stay set for the life of the entry, while the applied
// bit beside them is set and cleared document by document.
constexpr uint16_t entry_rename = 512;
constexpr uint16_t entry_unset = 1024;

// Appends the field's new value to the target; whether it wrote.
using update_action = bool (*)(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current,
                               bson_t* target);

// One field under one operator. The action is null for $rename and $unset, which the state bits
// tell apart. The name is compared and written by its length, and the operand is the new value,
// the number to reckon with, or for $rename the new name.
struct update_entry {
  uint16_t state;
  update_action action;
  const char* name;
  uint32_t length;
  value_handle operand;
};

// Error codes of one numeric operator: the first for a 64-bit integer field, the second for a
// field that is no number.
struct numeric_codes {
  uint32_t int64_code, type_code;
};

// The current field as a double, after the type checks of the operator.
double field_number(const bson_iter_t* current, const numeric_codes& codes) {
  bson_type_t type = bson.iter_type(current);
  if (type == BSON_TYPE_INT32) return bson.iter_int32(current);
  if (type == BSON_TYPE_DOUBLE) return bson.iter_double(current);
  // Refused under its own code rather than turned into a double, which cannot hold every 64-bit
  // integer exactly.
  if (type == BSON_TYPE_INT64) raise_eval_error(codes.int64_code, "64ビットの整数は使用できません");
  raise_eval_error(codes.type_code, "bsonのデータタイプ不正");
}

// Needs an integer or float operand; check_operand has refused other kinds for the numeric
// operators before an entry is made.
double operand_number(value_handle v) {
  return kind_of(v) == value_kind::integer ? integer_value(v) : float_value(v);
}

// Only when both sides are 32-bit integers does the result stay one; any other allowed pair gives
// a double.
bool both_int32(const bson_iter_t* current, value_handle operand) {
  return bson.iter_type(current) == BSON_TYPE_INT32 && kind_of(operand) == value_kind::integer;
}

// libbson takes key lengths as int, with -1 meaning a terminated string, so the explicit length is
// passed in its type.
int key_int(uint32_t length) { return static_cast<int>(length); }

bool op_arithmetic(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current,
                   bson_t* target, const numeric_codes& codes, bool multiply) {
  // Called first for its type checks as well: an unsuitable field raises here before anything is
  // appended. The integer branch below then reads the field again and leaves this double unused.
  double field = field_number(current, codes);
  if (both_int32(current, operand)) {
    // Unsigned arithmetic wraps in 32 bits without signed overflow.
    auto a = static_cast<uint32_t>(bson.iter_int32(current));
    auto b = static_cast<uint32_t>(integer_value(operand));
    // For example 2147483647 plus 1 is stored as -2147483648, still as a 32-bit integer.
    bson.append_int32(target, name, key_int(length), static_cast<int32_t>(multiply ? a * b : a + b));
    return true;
  }
  // A 32-bit field can change type here: 2 increased by 0.5 becomes the double 2.5.
  double b = operand_number(operand);
  bson.append_double(target, name, key_int(length), multiply ? field * b : field + b);
  return true;
}

// Serves $min (lower) and $max. False means the field keeps its value, which the caller that
// rebuilds documents must then copy itself.
bool op_compare(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current, bson_t* target,
                const numeric_codes& codes, bool lower) {
  double field = field_number(current, codes);
  double b = operand_number(operand);
  // Written as a negated comparison so that equal values and NaN count as no change. With lower
  // set, a field of 5 gives way to 3 but not to 5 or 7.
  if (lower ? !(b < field) : !(b > field)) return false;
  // Appends the operand itself rather than its double b, so an integer operand is not turned into
  // a double by the comparison.
  mongo_append_value(operand, target, name, length);
  return true;
}

bool mongo_op_inc(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current,
                  bson_t* target) {
  // The codes are in the order of numeric_codes, 64-bit integer first; the last argument picks
  // adding over multiplying.
  return op_arithmetic(name, length, operand, current, target, {6240, 6245}, false);
}

bool mongo_op_min(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current,
                  bson_t* target) {
  return op_compare(name, length, operand, current, target, {6250, 6255}, true);
}

bool mongo_op_max(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current,
                  bson_t* target) {
  return op_compare(name, length, operand, current, target, {6260, 6265}, false);
}

bool mongo_op_mul(const char* name, uint32_t length, value_handle operand, const bson_iter_t* current,
                  bson_t* target) {
  return op_arithmetic(name, length, operand, current, target, {6270, 6275}, true);
}

// The action of $set: the current value plays no part and it reports a write each time. Its
// address also serves mongo_update_classify as the mark of a $set entry.
bool mongo_append_value_cb(const char* name, uint32_t length, value_handle operand, const bson_iter_t*,
                           bson_t* target) {
  mongo_append_value(operand, target, name, length);
  return true;
}

// Copies the _id with its BSON type kept, since the filter must match the stored value exactly.
// Five types are handled.
void mongo_append_id(const bson_iter_t* current, bson_t* filter) {
  switch (bson.iter_type(current)) {
    case BSON_TYPE_DOUBLE:
      bson.append_double(filter, "_id", 3, bson.iter_double(current));
      return;
    case BSON_TYPE_UTF8: {
      uint32_t length;
      const char* text = bson.iter_utf8(current, &length);
      bson.append_utf8(filter, "_id", 3, text, static_cast<int>(length));
      return;
    }
    case BSON_TYPE_OID:
      bson.append_oid(filter, "_id", 3, bson.iter_oid(current));
      return;
    case BSON_TYPE_INT32:
      bson.append_int32(filter, "_id", 3, bson.iter_int32(current));
      return;
    case BSON_TYPE_INT64:
      bson.append_int64(filter, "_id", 3, bson.iter_int64(current));
      return;
    // Any other _id type, such as an embedded document, ends the statement before this document is
    // written. Documents written back earlier in the same find stay written.
    default:
      raise_eval_error(6300, "mongo関数の _id のデータタイプ不正");
  }
}

[[noreturn]] void raise_parameter() { raise_eval_error(6280, "mongo_updateの更新パラメータ不正"); }

bool has_dot(const char* name, uint32_t length) { return std::memchr(name, '.', length) != nullptr; }

// A null action tells mongo_update_classify that the operator cannot be expressed as a new value
// for the field, so the document has to be rebuilt. An unknown operator raises.
update_action operator_action(name_atom op, uint16_t* state) {
  *state = 0;
  switch (op) {
    case atom_set: return mongo_append_value_cb;
    case atom_inc: return mongo_op_inc;
    case atom_min_op: return mongo_op_min;
    case atom_max_op: return mongo_op_max;
    case atom_mul: return mongo_op_mul;
    case atom_rename: *state = entry_rename; return nullptr;
    case atom_unset: *state = entry_unset; return nullptr;
    default: raise_eval_error(6290, "mongo_updateの更新処理不正");
  }
}

void check_operand(name_atom op, const char* name, uint32_t length, value_handle operand) {
  // $set takes any operand and, at this point, dotted names too; whether those are allowed depends
  // on the other operators, which mongo_update_classify knows only at the end.
  if (op == atom_set) return;
  // A dotted name would reach a nested field on write and a top-level one on read.
  if (has_dot(name, length)) raise_parameter();
  // The operand of $unset is never looked at, so any value will do.
  if (op == atom_unset) return;
  if (op == atom_rename) {
    if (kind_of(operand) != value_kind::string) raise_parameter();
    uint32_t to_length;
    const char* to = string_text(operand, &to_length);
    if (has_dot(to, to_length)) raise_parameter();
    return;
  }
  if (kind_of(operand) != value_kind::integer && kind_of(operand) != value_kind::float_) raise_parameter();
}

// Fills the entries in the order of the hash and returns the class. $set alone gives 1, $set with
// $inc gives 2, and a single $unset or $rename gives 3 whatever stands beside it.
int mongo_update_classify(value_handle operators, std::vector<update_entry>* entries) {
  pair_view ops = pairs_of(operators);
  bool numeric = false, rebuild = false;
  for (uint32_t i = 0; i < ops.count; i++) {
    value_handle members = ops.pairs[i].value;
    if (kind_of(members) != value_kind::hash) raise_eval_error(6285, "mongo_updateの更新処理不正");
    name_atom op = ops.pairs[i].key & handle_mask;
    uint16_t state;
    update_action action = operator_action(op, &state);
    // Not $set, yet with an action: that leaves $inc, $min, $max and $mul.
    numeric = numeric || (op != atom_set && action != nullptr);
    rebuild = rebuild || action == nullptr;
    pair_view fields = pairs_of(members);
    for (uint32_t j = 0; j < fields.count; j++) {
      name_atom key = fields.pairs[j].key & handle_mask;
      // Field names must be text, so integer keys are refused before the atom is asked for its
      // text.
      if (is_integer_key(key)) raise_parameter();
      const char* name = atom_text(key);
      uint32_t length = atom_text_length(key);
      check_operand(op, name, length, fields.pairs[j].value);
      // Nothing is copied: name and operand still belong to the operators hash.
      entries->push_back({state, action, name, length, fields.pairs[j].value});
    }
  }
  // This has to wait until all operators are read, because a $rename may follow the $set. In
  // classes 1 and 2 a dotted name goes to the server inside $set and reaches the nested field; in
  // a replacement document it would be a plain field name with a dot in it.
  if (rebuild)
    for (const update_entry& e : *entries)
      if (e.action == mongo_append_value_cb && has_dot(e.name, e.length)) raise_parameter();
  return rebuild ? 3 : numeric ? 2 : 1;
}

// The first entry naming the field, else null.
update_entry* entry_for(std::vector<update_entry>* entries, const char* key, uint32_t length) {
  for (update_entry& e : *entries)
    if (e.length == length && std::memcmp(e.name, key, length) == 0) return &e;
  return nullptr;
}

// Whether a $rename entry writes the name (the document's field of that
// name gives way, as the server's $rename does).
bool renamed_onto(const std::vector<update_entry>& entries, const char* key, uint32_t length) {
  for (const update_entry& e : entries) {
    if (e.state & entry_rename) {
      uint32_t to_length;
      const char* to = string_text(e.operand, &to_length);
      if (to_length == length && std::memcmp(to, key, length) == 0) return true;
    }
  }
  return false;
}

void clear_applied(std::vector<update_entry>* entries) {
  // Clears the applied bit alone, so the rename and unset marks survive for the next document.
  for (update_entry& e : *entries) e.state &= static_cast<uint16_t>(~entry_applied);
}

// Every entry not applied (other than $rename and $unset) appends its operand.
void append_missing(const std::vector<update_entry>& entries, bson_t* target) {
  // A field the document lacks thus starts from the operand: $inc by 3 on a missing field writes
  // 3. Dotted $set names of class 2 also arrive here, as they never equal a top-level key.
  for (const update_entry& e : entries)
    if (!(e.state & (entry_applied | entry_rename | entry_unset))) mongo_append_value(e.operand, target, e.name, e.length);
}

// Everything here is borrowed for the length of one update. The mode is 1 for the first match only
// and 2 for all matches.
struct update_target {
  mongoc_collection_t* collection;
  bson_t* filter;
  bson_t* options;
  int mode;
};

// Runs field(key, length, iter) for each field of the document, first
// appending an "_id" field to the _id filter; whether there was one.
template <typename Field>
bool for_each_field(const bson_t* document, bson_t* id_filter, Field field) {
  bool has_id = false;
  bson_iter_t fields;
  bson.iter_init(&fields, document);
  while (bson.iter_next(&fields)) {
    const char* key = bson.iter_key(&fields);
    uint32_t length = bson.iter_key_len(&fields);
    if (length == 3 && std::memcmp(key, "_id", 3) == 0) {
      mongo_append_id(&fields, id_filter);
      has_id = true;
    }
    // The _id is handed on like any other field, which is how a rebuilt document comes to contain
    // it.
    field(key, length, &fields);
  }
  return has_id;
}

// A field of a document under a numeric operator: its entry's action
// writes into the $set document.
void numeric_field(std::vector<update_entry>* entries, bson_t* set, const char* key, uint32_t length,
                   bson_iter_t* field) {
  update_entry* e = entry_for(entries, key, length);
  // Fields without an entry stay out of the $set, so the server leaves them as they are.
  if (e == nullptr) return;
  // Records that the field was met, not that a value was written. When $min or $max declines, the
  // entry still counts as applied and append_missing does not write the operand after all.
  e->state |= entry_applied;
  e->action(e->name, e->length, e->operand, field, set);
}

// A field of a document being rebuilt: copied, renamed, left out or given
// its entry's value.
void rebuild_field(std::vector<update_entry>* entries, bson_t* rebuilt, const char* key, uint32_t length,
                   bson_iter_t* field) {
  update_entry* e = entry_for(entries, key, length);
  if (e == nullptr) {
    // Copying this field as well would leave the name twice in the document once the renamed field
    // is written under it.
    if (renamed_onto(*entries, key, length)) return;
    if (!bson.append_iter(rebuilt, key, key_int(length), field)) raise_eval_error(6320, "mongo_updateのBind失敗");
    return;
  }
  e->state |= entry_applied;
  // Leaving the field out of the replacement is what removes it.
  if (e->state & entry_unset) return;
  if (e->state & entry_rename) {
    uint32_t to_length;
    const char* to = string_text(e->operand, &to_length);
    // The value keeps its type and takes the place of the old field in the order; only the key
    // changes.
    if (!bson.append_iter(rebuilt, to, key_int(to_length), field)) raise_eval_error(6325, "mongo_updateのBind失敗");
    return;
  }
  // An action that returns false wrote nothing, so the old value must be copied or the replacement
  // would lose the field. With $max 3 on a field of 5, the 5 is copied.
  if (!e->action(e->name, e->length, e->operand, field, rebuilt) &&
      !bson.append_iter(rebuilt, key, key_int(length), field))
    raise_eval_error(6320, "mongo_updateのBind失敗");
}

// Writes one found document back by its _id: a $set of the changed fields,
// or (rebuild) the whole rebuilt document; whether it had an _id.
bool write_document(const bson_t* document, std::vector<update_entry>* entries, const update_target& t, bool rebuild) {
  // Marks left by the previous document would keep append_missing from adding fields that this one
  // lacks.
  clear_applied(entries);
  bson_document written;
  bson_document id_filter;
  bool has_id = for_each_field(document, id_filter.get(), [&](const char* key, uint32_t length, bson_iter_t* field) {
    if (rebuild)
      rebuild_field(entries, written.get(), key, length, field);
    else
      numeric_field(entries, written.get(), key, length, field);
  });
  // Only after the whole document has been walked is it known which entries met no field.
  append_missing(*entries, written.get());
  // Without an _id there is no filter that names just this document, so nothing is sent and it is
  // not counted.
  if (!has_id) return false;
  bson_error_t error;
  if (rebuild) {
    if (!mongoc.collection_replace_one(t.collection, id_filter.get(), written.get(), t.options, nullptr, &error))
      raise_eval_error(6330, "mongo_updateの失敗(%s)", error.message);
    return true;
  }
  bson_document update;
  bson.append_document(update.get(), "$set", 4, written.get());
  if (!mongoc.collection_update_one(t.collection, id_filter.get(), update.get(), t.options, nullptr, &error))
    raise_eval_error(6310, "mongo_updateの失敗(%s)", error.message);
  return true;
}

// Classes 2 and 3: the documents found (only the first for mode 1) written
// back one by one; the number written. The find takes the operation options
// too, so that inside a transaction it reads the transaction's own writes:
// read outside, the documents written back would undo them.
int32_t update_found(std::vector<update_entry>* entries, const update_target& t, bool rebuild) {
  mongo_cursor_scope cursor(mongoc.collection_find_with_opts(t.collection, t.filter, t.options, nullptr));
  int32_t written = 0;
  const bson_t* document;
  while (mongoc.cursor_next(cursor.get(), &document)) {
    // Counts documents written back, including those whose values came out the same, whereas
    // update_set returns the modifiedCount of the server.
    if (write_document(document, entries, t, rebuild)) written++;
    // Mode 1 stops after the first document found, whether or not it was written.
    if (t.mode == 1) break;
  }
  bson_error_t error;
  // cursor_next returns false both at the end and on failure, so only this check tells a finished
  // find from a broken one.
  if (mongoc.cursor_error(cursor.get(), &error))
    raise_eval_error(rebuild ? 6335 : 6315, "mongo_updateの検索エラー(%s)", error.message);
  return written;
}

// Reached only for class 1, where every entry is a $set, so the operands can be appended without
// looking at state or action.
int32_t update_set(const std::vector<update_entry>& entries, const update_target& t) {
  bson_document set;
  for (const update_entry& e : entries) mongo_append_value(e.operand, set.get(), e.name, e.length);
  bson_document update;
  bson.append_document(update.get(), "$set", 4, set.get());
  auto operation = t.mode == 1 ? mongoc.collection_update_one : mongoc.collection_update_many;
  bson_t reply;
  bson.init(&reply);
  bson_error_t error;
  if (!operation(t.collection, t.filter, update.get(), t.options, &reply, &error)) {
    // On failure the reply is destroyed here, before the raise; on success mongo_reply_count takes
    // it over and destroys it.
    bson.destroy(&reply);
    raise_eval_error(6305, "mongo_updateの失敗(%s)", error.message);
  }
  return static_cast<int32_t>(mongo_reply_count(&reply, "modifiedCount"));
}

// The operators hash has to outlive this call because the entries point into it. Both routes use
// the connection's operation options, and the filter lives here until they return.
int32_t mongo_update_hash(Connection* c, mongoc_collection_t* collection, value_handle filter_hash,
                          value_handle operators, int mode) {
  std::vector<update_entry> entries;
  int update_class = mongo_update_classify(operators, &entries);
  bson_document filter;
  mongo_append_hash(filter.get(), filter_hash);
  update_target t{collection, filter.get(), mongo_fields(c)->operation_options, mode};
  if (update_class == 1) return update_set(entries, t);
  return update_found(&entries, t, update_class == 3);
}

int32_t update_bound(Connection* c, mongoc_collection_t* collection, value_handle filter_text, op_node* node,
                     int mode) {
  // Five operands are needed: connection, collection, filter text, operators text and rows.
  if (node_operand_count(node) < 5) raise_eval_error(6425, "Bind values不正");
  int32_t highest;
  value_handle filter_template = mongo_hash_template(filter_text, &highest);
  value_hold filter_hold(filter_template);
  value_handle operators_text = eval_value(node_operand(node, 3));
  value_hold operators_text_hold(operators_text);
  if (kind_of(operators_text) != value_kind::string) raise_eval_error(6430, "mongo_updateのoperators不正");
  int32_t operators_highest;
  value_handle operators_template = mongo_hash_template(operators_text, &operators_highest);
  value_hold operators_hold(operators_template);
  // Filter and operators draw on the same row, so each row must reach the higher index of the two.
  // If the filter uses up to 1 and the operators up to 3, rows need three elements.
  if (operators_highest > highest) highest = operators_highest;
  value_handle rows = eval_value(node_operand(node, 4));
  value_hold rows_hold(rows);
  if (kind_of(rows) != value_kind::array) raise_eval_error(6435, "Bind values不正");
  mongo_row_slot slot;
  auto* a = cell_as<array_cell>(rows);
  const value_handle* elements = block_as<value_handle>(a->elements);
  // All rows are checked before the first update, so a bad row near the end of the list leaves
  // nothing half done.
  for (uint32_t i = 0; i < a->count; i++) {
    if (kind_of(elements[i]) != value_kind::array) raise_eval_error(6455, "Bind values不正");
    if (cell_as<array_cell>(elements[i])->count < static_cast<uint32_t>(highest))
      raise_eval_error(6460, "Bind Index不正");
  }
  int32_t result = 0;
  for (uint32_t i = 0; i < a->count; i++) {
    // The row must be in the slot before either template is evaluated, as that is how its values
    // reach them.
    slot.set(elements[i]);
    value_handle filter = hash_template_eval(filter_template);
    value_hold filter_value_hold(filter);
    value_handle operators = hash_template_eval(operators_template);
    value_hold operators_value_hold(operators);
    // Each row is an update of its own, classified anew. The counts are added up, so a document
    // changed by two rows counts twice, and a failure leaves the updates of earlier rows in place.
    result += mongo_update_hash(c, collection, filter, operators, mode);
  }
  return result;
}

// The kind of the filter picks the form: a hash calls for an operators hash, a string for
// operators text with bind rows, and anything else raises.
value_handle mongo_update(op_node* node, int mode) {
  Connection* c = mongo_connection_operand(node, 6420);
  busy_scope busy(c);
  value_handle name = eval_value(node_operand(node, 1));
  value_hold name_hold(name);
  uint32_t index;
  mongoc_collection_t* collection = mongo_collection_from_name(c, name, &index);
  value_handle filter = eval_value(node_operand(node, 2));
  value_hold filter_hold(filter);
  if (kind_of(filter) == value_kind::hash) {
    value_handle operators = eval_value(node_operand(node, 3));
    value_hold operators_hold(operators);
    if (kind_of(operators) != value_kind::hash) raise_eval_error(6470, "mongo_updateの更新処理不正");
    return integer_create(mongo_update_hash(c, collection, filter, operators, mode));
  }
  if (kind_of(filter) == value_kind::string) return integer_create(update_bound(c, collection, filter, node, mode));
  raise_eval_error(6480, "mongo_updateの検索条件不正");
}

}  // namespace

namespace ops {

value_handle op_mongo_update_one(op_node* node) { return mongo_update(node, 1); }
value_handle op_mongo_update_many(op_node* node) { return mongo_update(node, 2); }

}  // namespace ops

}  // namespace zolk

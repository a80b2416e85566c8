// Conversions between script values and BSON.
#include "database/mongo/mongo_bson.h"

#include <cstdio>
#include <cstring>

namespace zolk {

namespace {

constexpr int32_t milliseconds_per_second = 1000;

// Serves both an unsupported kind and nesting that is too deep, so a script sees 6055 for either.
[[noreturn]] void raise_value_kind() { raise_eval_error(6055, "データの型不正"); }

int key_int(uint32_t length) { return static_cast<int>(length); }

// Builds the elements in a child document and appends it whole. The append copies the bytes, so
// the child can be destroyed on return.
void append_array(value_handle v, bson_t* document, const char* key, uint32_t key_length, uint32_t depth) {
  auto* a = cell_as<array_cell>(v);
  const value_handle* elements = block_as<value_handle>(a->elements);
  bson_child child;
  char index[mongo_index_key_size];
  for (uint32_t i = 0; i < a->count; i++) {
    int n = std::snprintf(index, sizeof index, "%d", static_cast<int>(i));
    mongo_append_value(elements[i], child.get(), index, static_cast<uint32_t>(n), depth + 1);
  }
  bson.append_array(document, key, key_int(key_length), child.get());
}

// Appends to the given document itself, which lets the top-level Hash and nested ones share this
// code. Each member is one level deeper than its Hash.
void append_members(bson_t* document, value_handle hash, uint32_t depth) {
  pair_view members = pairs_of(hash);
  char index[mongo_index_key_size];
  for (uint32_t i = 0; i < members.count; i++) {
    uint32_t key = members.pairs[i].key & handle_mask;
    if (is_integer_key(key)) {
      // The low 24 bits of the key are a signed number; the two shifts extend the sign, so
      // 0xFFFFFE is written as "-2".
      int n = std::snprintf(index, sizeof index, "%d", static_cast<int32_t>(key << 8) >> 8);
      mongo_append_value(members.pairs[i].value, document, index, static_cast<uint32_t>(n), depth + 1);
    } else {
      mongo_append_value(members.pairs[i].value, document, atom_text(key), atom_text_length(key), depth + 1);
    }
  }
}

void append_document(value_handle v, bson_t* document, const char* key, uint32_t key_length, uint32_t depth) {
  bson_child child;
  append_members(child.get(), v, depth);
  bson.append_document(document, key, key_int(key_length), child.get());
}

// Ten bits of the milliseconds field are used. The seconds are widened to 64 bits before
// multiplying, as a present-day epoch in milliseconds does not fit 32 bits: 10 s and 250 ms give
// 10250.
int64_t date_milliseconds(value_handle v) {
  auto* d = cell_as<date_cell>(v);
  return int64_t{d->epoch_seconds} * milliseconds_per_second + (d->milliseconds & 0x3FF);
}

// The reverse split: 10250 gives 10 seconds and a rest of 250.
value_handle date_value(int64_t milliseconds) {
  int64_t seconds = milliseconds / milliseconds_per_second;
  auto rest = static_cast<int32_t>(milliseconds - seconds * milliseconds_per_second);
  return mongo_date_from_time(seconds, 0, rest);
}

// The BSON keys of the elements are not read; values keep their stored order, and the list's pair
// key is a plain 0 because to_array ignores it.
value_handle array_value(const bson_iter_t* iter, uint32_t depth) {
  bson_iter_t elements;
  bson.iter_recurse(iter, &elements);
  bson_value_list list;
  while (bson.iter_next(&elements)) list.append(0, mongo_bson_to_value(&elements, depth + 1));
  return list.to_array();
}

}  // namespace

void mongo_append_value(value_handle v, bson_t* document, const char* key, uint32_t key_length, uint32_t depth) {
  // A value at depth 100 is still written and one at 101 is refused. This is also what ends the
  // recursion for an Array or Hash that contains itself.
  if (depth > mongo_nesting_limit) raise_value_kind();
  switch (kind_of(v)) {
    case value_kind::integer:
      bson.append_int32(document, key, key_int(key_length), integer_value(v));
      return;
    case value_kind::date:
      bson.append_date_time(document, key, key_int(key_length), date_milliseconds(v));
      return;
    case value_kind::float_:
      bson.append_double(document, key, key_int(key_length), float_value(v));
      return;
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(v, &length);
      // The length is passed along, so a text with NUL bytes inside is not cut at the first one.
      bson.append_utf8(document, key, key_int(key_length), text, static_cast<int>(length));
      return;
    }
    case value_kind::array:
      append_array(v, document, key, key_length, depth);
      return;
    case value_kind::hash:
      append_document(v, document, key, key_length, depth);
      return;
    default:
      raise_value_kind();
  }
}

// The Hash counts as depth 0, so its members are checked as depth 1.
void mongo_append_hash(bson_t* document, value_handle hash) { append_members(document, hash, 0); }

// Runs the iterator to its end, so the caller passes one placed before the first field and cannot
// read it again afterwards.
value_handle mongo_document_to_hash(bson_iter_t* fields, uint32_t depth) {
  bson_value_list list;
  while (bson.iter_next(fields)) {
    const char* key = bson.iter_key(fields);
    uint32_t length = static_cast<uint32_t>(strnlen(key, bson.iter_key_len(fields)));
    name_atom atom = atom_intern(key, length, name_hash(key, length));
    // The depth grows here, not in the caller's document case, so each nested document counts as
    // one level.
    list.append(atom, mongo_bson_to_value(fields, depth + 1));
  }
  return list.to_hash();
}

// Recurses through mongo_document_to_hash and array_value, which both pass depth + 1 for their
// contents.
value_handle mongo_bson_to_value(const bson_iter_t* iter, uint32_t depth) {
  if (depth > mongo_nesting_limit) raise_eval_error(6065, "mongo bsonのデータタイプ不正");
  switch (bson.iter_type(iter)) {
    case BSON_TYPE_DOUBLE:
      return float_create(bson.iter_double(iter));
    case BSON_TYPE_UTF8: {
      uint32_t length;
      const char* text = bson.iter_utf8(iter, &length);
      return string_create(text, length);
    }
    case BSON_TYPE_DOCUMENT: {
      bson_iter_t fields;
      bson.iter_recurse(iter, &fields);
      return mongo_document_to_hash(&fields, depth);
    }
    case BSON_TYPE_ARRAY:
      return array_value(iter, depth);
    case BSON_TYPE_UNDEFINED:
    case BSON_TYPE_NULL:
      return h_undefined;
    case BSON_TYPE_OID: {
      char text[mongo_oid_text_size];
      bson.oid_to_string(bson.iter_oid(iter), text);
      return string_create(text, mongo_oid_text_size - 1);
    }
    case BSON_TYPE_BOOL:
      return bson.iter_bool(iter) ? h_true : h_false;
    case BSON_TYPE_DATE_TIME:
      return date_value(bson.iter_date_time(iter));
    case BSON_TYPE_INT32:
      return integer_create(bson.iter_int32(iter));
    case BSON_TYPE_INT64:
      // Refused rather than shortened, unlike put_cell in mongo_aggregate, which keeps the low 32
      // bits.
      raise_eval_error(6060, "64ビットの整数は使用できません");
    default:
      raise_eval_error(6065, "mongo bsonのデータタイプ不正");
  }
}

bson_value_list::~bson_value_list() {
  // Only values not handed over are still counted here: to_array and to_hash leave count_ at 0.
  // The discards come first because clear drops the pairs without touching their values.
  for (uint32_t i = 0; i < count_; i++) value_discard(pairs_[i].value);
  clear();
}

void bson_value_list::clear() {
  // pairs_ points either to storage_ or to a heap block, and only the block may be freed.
  if (pairs_ != storage_) heap_free(pairs_);
  pairs_ = storage_;
  capacity_ = stack_pairs;
  count_ = 0;
}

void bson_value_list::append(uint32_t key, value_handle v) {
  if (count_ == capacity_) {
    // Capacity grows by a fixed 256 pairs: the 257th append moves the list to a heap block of 512,
    // the 513th to one of 768.
    uint32_t fresh_capacity = capacity_ + stack_pairs;
    auto* fresh = static_cast<value_pair*>(heap_alloc(size_t{fresh_capacity} * sizeof(value_pair)));
    std::memcpy(fresh, pairs_, size_t{count_} * sizeof(value_pair));
    if (pairs_ != storage_) heap_free(pairs_);
    pairs_ = fresh;
    capacity_ = fresh_capacity;
  }
  pairs_[count_++] = {key, v};
}

value_handle bson_value_list::to_array() {
  array_cell* a;
  value_handle array = array_new(count_, static_cast<uint32_t>(container_room(count_)), &a);
  auto* elements = block_as<value_handle>(a->elements);
  // The Array takes its own reference to each value; clear then forgets the pairs without
  // discarding them.
  for (uint32_t i = 0; i < count_; i++) elements[i] = value_retain(pairs_[i].value);
  clear();
  return array;
}

value_handle bson_value_list::to_hash() {
  value_handle hash = hash_create(pairs_, static_cast<int32_t>(count_));
  clear();
  return hash;
}

}  // namespace zolk

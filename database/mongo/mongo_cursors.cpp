// Reading result cursors.
#include "database/mongo/mongo_cursors.h"

#include <cstdio>
#include <cstring>

#include "database/mongo/mongo_bson.h"

namespace zolk {

namespace {

// Reads MongoDB documents from a cursor into script values: Arrays of column slots, Hashes, or one
// Hash keyed by each document's first field. The cursor functions loop until cursor_next returns
// false and collect into a bson_value_list. That false also stands for an error, so the caller
// must check the cursor afterwards. Rows get their columns from the braced list that
// mongo_name_list::add builds and mongo_name_index searches.
constexpr uint32_t key_text_size = 512;

// The key field's text into out (key_text_size bytes); its length.
uint32_t key_text(const bson_iter_t* field, char* out) {
  switch (bson.iter_type(field)) {
    case BSON_TYPE_UTF8: {
      uint32_t length;
      const char* text = bson.iter_utf8(field, &length);
      // Longer text is cut to leave room for the terminator: a key of 600 bytes becomes its first
      // 511, and two keys that agree that far become the same name.
      if (length >= key_text_size) length = key_text_size - 1;
      std::memcpy(out, text, length);
      out[length] = '\0';
      return length;
    }
    case BSON_TYPE_DOUBLE:
      // The longest finite double takes 317 characters with "%f", so the text fits and snprintf's
      // result is the stored length. The value 1.5 gives "1.500000".
      return static_cast<uint32_t>(std::snprintf(out, key_text_size, "%f", bson.iter_double(field)));
    case BSON_TYPE_INT32:
      return static_cast<uint32_t>(std::snprintf(out, key_text_size, "%d", bson.iter_int32(field)));
    case BSON_TYPE_OID:
      bson.oid_to_string(bson.iter_oid(field), out);
      return mongo_oid_text_size - 1;
    case BSON_TYPE_INT64:
      raise_eval_error(6070, "64ビットの整数は使用できません");
    default:
      raise_eval_error(6075, "KEYのデータタイプ不正");
  }
}

// The row's slots, all `undefined` at first; discarded unless handed over.
class row_slots {
 public:
  // Up to 256 slots live in storage_, and a larger row goes to the heap. The destructor tells the
  // two apart by comparing the pointers.
  explicit row_slots(uint32_t n) : n_(n), slots_(n <= stack_slots ? storage_ : heap_slots(n)) {
    for (uint32_t i = 0; i < n; i++) slots_[i] = h_undefined;
  }
  ~row_slots() {
    for (uint32_t i = 0; i < n_; i++) value_discard(slots_[i]);
    if (slots_ != storage_) heap_free(slots_);
  }
  row_slots(const row_slots&) = delete;
  row_slots& operator=(const row_slots&) = delete;
  // The old value is discarded first, so when a document repeats a field the last one wins and the
  // earlier value is not leaked.
  void put(uint32_t i, value_handle v) {
    value_discard(slots_[i]);
    slots_[i] = v;
  }
  value_handle to_array() {
    array_cell* a;
    value_handle row = array_new(n_, static_cast<uint32_t>(container_room(n_)), &a);
    auto* elements = block_as<value_handle>(a->elements);
    for (uint32_t i = 0; i < n_; i++) {
      elements[i] = value_retain(slots_[i]);
      // The array now holds the value, so the slot is reset to keep the destructor from discarding
      // it as well.
      slots_[i] = h_undefined;
    }
    return row;
  }

 private:
  static constexpr uint32_t stack_slots = 256;
  static value_handle* heap_slots(uint32_t n) {
    return static_cast<value_handle*>(heap_alloc(size_t{n} * sizeof(value_handle)));
  }
  uint32_t n_;
  value_handle storage_[stack_slots];
  value_handle* slots_;
};

}  // namespace

value_handle mongo_document_to_row(const bson_t* document, uint32_t n, const text_buffer& names) {
  row_slots row(n);
  bson_iter_t field;
  bson.iter_init(&field, document);
  while (bson.iter_next(&field)) {
    const char* key = bson.iter_key(&field);
    int32_t at = mongo_name_index(key, static_cast<uint32_t>(strnlen(key, bson.iter_key_len(&field))), names);
    // An index of n or more has no slot in the row and is treated like a name that is not in the
    // list.
    if (at >= 0 && static_cast<uint32_t>(at) < n) {
      row.put(static_cast<uint32_t>(at), mongo_bson_to_value(&field));
    } else if (!mongo_plain_type(bson.iter_type(&field))) {
      raise_eval_error(6210, "mongo集合関数のデータタイプ不正");
    }
  }
  return row.to_array();
}

value_handle mongo_cursor_to_rows(mongoc_cursor_t* cursor, uint32_t n, const text_buffer& names) {
  bson_value_list rows;
  const bson_t* document;
  while (mongoc.cursor_next(cursor, &document)) rows.append(0, mongo_document_to_row(document, n, names));
  return rows.to_array();
}

value_handle mongo_cursor_to_hashes(mongoc_cursor_t* cursor) {
  bson_value_list hashes;
  const bson_t* document;
  while (mongoc.cursor_next(cursor, &document)) {
    bson_iter_t fields;
    bson.iter_init(&fields, document);
    hashes.append(0, mongo_document_to_hash(&fields));
  }
  return hashes.to_array();
}

value_handle mongo_cursor_to_keyhash(mongoc_cursor_t* cursor) {
  bson_value_list pairs;
  const bson_t* document;
  char key[key_text_size];
  while (mongoc.cursor_next(cursor, &document)) {
    bson_iter_t field;
    bson.iter_init(&field, document);
    // A document without fields has no key and adds no member.
    if (!bson.iter_next(&field)) continue;
    // The key must be read before the iterator moves on to the value field. A document with a
    // single field gives its member the value `undefined`.
    uint32_t length = key_text(&field, key);
    name_atom atom = atom_intern(key, length, name_hash(key, length));
    pairs.append(atom, bson.iter_next(&field) ? mongo_bson_to_value(&field) : h_undefined);
  }
  return pairs.to_hash();
}

int32_t mongo_name_index(const char* name, uint32_t length, const text_buffer& names) {
  const char* list = names.data;
  const char* end = names.data + names.length;
  for (const char* at = list; at < end;) {
    auto* hit = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), name, length));
    if (hit == nullptr) return -1;
    // The braces make the match a whole name. In "{ab}{a}" the search for "a" first hits inside
    // "{ab}", fails on the 'b' after it, and goes on to the hit at offset 5.
    if (hit > list && hit[-1] == '{' && hit + length < end && hit[length] == '}') {
      int32_t index = 0;
      // Each name before the hit closes with one '}'. For "bc" in "{a}{bc}" the hit is at offset 4
      // with one '}' before it, so the index is 1.
      for (const char* p = list; p < hit; p++) index += *p == '}';
      return index;
    }
    at = hit + 1;
  }
  return -1;
}

bool mongo_plain_type(bson_type_t type) {
  switch (type) {
    case BSON_TYPE_DOUBLE:
    case BSON_TYPE_UTF8:
    case BSON_TYPE_UNDEFINED:
    case BSON_TYPE_OID:
    case BSON_TYPE_BOOL:
    case BSON_TYPE_NULL:
    case BSON_TYPE_INT32:
    case BSON_TYPE_INT64:
      return true;
    default:
      return false;
  }
}

void mongo_name_list::add(const char* name, uint32_t length) {
  // The two extra bytes are the braces. All the writes below rely on this reservation, which may
  // move names.data.
  text_buffer_reserve(&names, length + 2);
  names.data[names.length++] = '{';
  std::memcpy(names.data + names.length, name, length);
  names.length += static_cast<int32_t>(length);
  names.data[names.length++] = '}';
}

}  // namespace zolk

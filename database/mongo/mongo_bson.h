// Script values to BSON and back.
//
// To BSON: Integer int32, Date date_time (epoch milliseconds), Float
// double, String utf8, Array an array keyed "0", "1", ..., Hash a document
// in member order (an integer member keyed by its decimal text); any other
// value EVAL 6055. From BSON: double Float, utf8 String, document Hash,
// array Array, undefined and null `undefined`, ObjectId its 24 hexadecimal
// digits, bool, date_time Date, int32 Integer; int64 6060, any other type
// 6065. Both stop at 100 levels of nesting (the server's limit): deeper or
// cyclic values 6055, deeper BSON 6065.
#pragma once

#include <cstdint>

#include "database/mongo/mongo_library.h"
#include "engine/api.h"

namespace zolk {

constexpr uint32_t mongo_nesting_limit = 100;
// Room for an Array index key ("0" to "4294967295") and for an ObjectId's
// 24 hexadecimal digits, each with its NUL.
constexpr uint32_t mongo_index_key_size = 16;
constexpr uint32_t mongo_oid_text_size = 25;

// A new Date of the epoch seconds and milliseconds (5500 when it cannot be
// made); joined where the built-ins are.
extern value_handle (*const mongo_date_from_time)(int64_t seconds, uint8_t flags, int32_t milliseconds);

void mongo_append_value(value_handle v, bson_t* document, const char* key, uint32_t key_length,
                        uint32_t depth = 0);
void mongo_append_hash(bson_t* document, value_handle hash);

// The iterator's current element as a new value (a temporary).
value_handle mongo_bson_to_value(const bson_iter_t* iter, uint32_t depth = 0);

// A document's fields as a new Hash (a temporary), in field order.
value_handle mongo_document_to_hash(bson_iter_t* fields, uint32_t depth = 0);

// A BSON document made with bson_new, destroyed with its scope.
class bson_document {
 public:
  bson_document() : document_(bson.new_()) {}
  ~bson_document() { bson.destroy(document_); }
  bson_document(const bson_document&) = delete;
  bson_document& operator=(const bson_document&) = delete;
  bson_t* get() const { return document_; }

 private:
  bson_t* document_;
};

// A child document on the stack (bson_init), destroyed with its scope.
class bson_child {
 public:
  bson_child() { bson.init(&child_); }
  ~bson_child() { bson.destroy(&child_); }
  bson_child(const bson_child&) = delete;
  bson_child& operator=(const bson_child&) = delete;
  bson_t* get() { return &child_; }

 private:
  bson_t child_;
};

// Values made for a container that does not hold them yet: discarded
// unless handed over.
class bson_value_list {
 public:
  bson_value_list() = default;
  ~bson_value_list();
  bson_value_list(const bson_value_list&) = delete;
  bson_value_list& operator=(const bson_value_list&) = delete;
  void append(uint32_t key, value_handle v);
  uint32_t count() const { return count_; }
  const value_pair* pairs() const { return pairs_; }
  // A new Array of the values (each retained); the list is emptied.
  value_handle to_array();
  // A new Hash of the pairs (each retained); the list is emptied.
  value_handle to_hash();

 private:
  void clear();
  static constexpr uint32_t stack_pairs = 256;
  value_pair storage_[stack_pairs];
  value_pair* pairs_ = storage_;
  uint32_t count_ = 0;
  uint32_t capacity_ = stack_pairs;
};

}  // namespace zolk

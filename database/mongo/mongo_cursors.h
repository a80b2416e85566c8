// Result cursors read into script values, and the braced name list that
// gives a field its column: "{name}" after "{name}", a name's index being
// the number of '}' before it.
#pragma once

#include <cstdint>

#include "database/mongo/mongo_library.h"
#include "engine/api.h"

namespace zolk {

// A cursor destroyed with its scope.
class mongo_cursor_scope {
 public:
  explicit mongo_cursor_scope(mongoc_cursor_t* cursor) : cursor_(cursor) {}
  ~mongo_cursor_scope() { mongoc.cursor_destroy(cursor_); }
  mongo_cursor_scope(const mongo_cursor_scope&) = delete;
  mongo_cursor_scope& operator=(const mongo_cursor_scope&) = delete;
  mongoc_cursor_t* get() const { return cursor_; }

 private:
  mongoc_cursor_t* cursor_;
};

// The caller keeps the cursor, checks mongoc_cursor_error and destroys it.
// Rows of n slots (`undefined` where a document lacks the field); a field
// not in the list is skipped when of a plain type, else EVAL 6210.
value_handle mongo_cursor_to_rows(mongoc_cursor_t* cursor, uint32_t n, const text_buffer& names);
// One Hash per document.
value_handle mongo_cursor_to_hashes(mongoc_cursor_t* cursor);
// One Hash: per document the first field names the member (utf8, double
// "%f", int32 "%d", ObjectId; int64 6070, other types 6075), the next field
// is its value.
value_handle mongo_cursor_to_keyhash(mongoc_cursor_t* cursor);

// A document's fields placed by the name list into a new row Array of n
// slots.
value_handle mongo_document_to_row(const bson_t* document, uint32_t n, const text_buffer& names);

int32_t mongo_name_index(const char* name, uint32_t length, const text_buffer& names);

// A braced name list with room for 1024 bytes on the stack.
class mongo_name_list {
 public:
  mongo_name_list() { text_buffer_init(&names, storage_, storage_size); }
  ~mongo_name_list() { text_buffer_free(&names); }
  mongo_name_list(const mongo_name_list&) = delete;
  mongo_name_list& operator=(const mongo_name_list&) = delete;
  // Appends "{name}"; the name's index is the count of names before it.
  void add(const char* name, uint32_t length);
  text_buffer names;

 private:
  static constexpr int32_t storage_size = 1024;
  char storage_[storage_size];
};

// The types a field that is no column may have: double, utf8, undefined,
// ObjectId, bool, null, int32 and int64.
bool mongo_plain_type(bson_type_t type);

}  // namespace zolk

// The database and collection caches.
#include "database/mongo/mongo_handles.h"

#include <cstring>
#include <string>
#include <vector>

namespace zolk {

namespace {

// One slot of either cache. Its position is the index that callers and a Connection's
// database_index hold, so a dead entry is emptied in place instead of erased: erasing would shift
// the entries behind it. An emptied entry has a null client, a null handle, no name and serial 0.
struct cache_entry {
  mongoc_client_t* client;  // null once the client is closed
  std::string name;         // database, or "database.collection"
  void* handle;
  uint32_t serial;          // never reused: a handle value names its entry by it
};

// Shared by the Connections of the process. An append may move the entries, so code keeps indexes
// across calls, not references or pointers into an entry.
std::vector<cache_entry> database_cache;
std::vector<cache_entry> collection_cache;
// Starts at 1, leaving 0 to emptied entries, and is not set back when the caches are cleared. A
// handle value from before the clearing therefore cannot match an entry made after it.
uint32_t next_serial = 1;

// Does not look for a duplicate: the callers that have a name run find_entry first. It appends
// even if emptied entries exist, so an old index does not come to mean another handle.
uint32_t add_entry(std::vector<cache_entry>* cache, mongoc_client_t* client, std::string name, void* handle) {
  cache->push_back({client, std::move(name), handle, next_serial++});
  return static_cast<uint32_t>(cache->size() - 1);
}

// The live entry of the client and name, or -1.
int32_t find_entry(const std::vector<cache_entry>& cache, mongoc_client_t* client, const char* name,
                   uint32_t length) {
  for (size_t i = 0; i < cache.size(); i++) {
    const cache_entry& e = cache[i];
    // Emptied entries drop out here because their client is null. The lengths are compared before
    // the bytes, so "shop" does not match "shop2" and memcmp stays inside both texts.
    if (e.client == client && e.name.size() == length && std::memcmp(e.name.data(), name, length) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// The live entry a handle value of the subtype names, or -1: a value of
// another kind, a handle of a dropped database or of a closed client.
int32_t live_entry(const std::vector<cache_entry>& cache, value_handle v, uint8_t subtype) {
  // The kind has to be known before the value is read as a float_cell, and the subtype before its
  // bytes are read as a serial.
  if (kind_of(v) != value_kind::float_) return -1;
  auto* cell = cell_as<float_cell>(v);
  if (cell->subtype != subtype) return -1;
  uint32_t serial;
  // The serial lies two bytes in, behind the u16 index, so it is copied out rather than read
  // through a pointer that may be misaligned. The stored index is not consulted.
  std::memcpy(&serial, cell->zero + 2, sizeof serial);
  for (size_t i = 0; i < cache.size(); i++) {
    const cache_entry& e = cache[i];
    if (e.serial == serial && e.client != nullptr && e.handle == cell->pointer) return static_cast<int32_t>(i);
  }
  return -1;
}

// A new handle value of the entry: the u16 cache index after the subtype,
// then the entry's serial, the library handle as the payload.
value_handle handle_value(const std::vector<cache_entry>& cache, uint32_t index, uint8_t subtype) {
  value_handle v;
  auto* cell = reinterpret_cast<float_cell*>(cell_alloc(value_kind::float_, &v, 0));
  cell->subtype = subtype;
  // Index 65536 would be stored as 0. Resolving is not affected, since live_entry searches by
  // serial.
  auto index16 = static_cast<uint16_t>(index);
  std::memcpy(cell->zero, &index16, sizeof index16);
  std::memcpy(cell->zero + 2, &cache[index].serial, sizeof cache[index].serial);
  cell->pointer = cache[index].handle;
  return v;
}

}  // namespace

mongoc_database_t* mongo_database_cached(mongoc_client_t* client, const char* name, uint32_t length,
                                         uint32_t* index) {
  int32_t hit = find_entry(database_cache, client, name, length);
  if (hit < 0) {
    // The name comes with a length, while the library wants a terminated string, so it is copied
    // first. The copy then becomes the entry's name.
    std::string text(name, length);
    mongoc_database_t* handle = mongoc.client_get_database(client, text.c_str());
    hit = static_cast<int32_t>(add_entry(&database_cache, client, std::move(text), handle));
  }
  *index = static_cast<uint32_t>(hit);
  return static_cast<mongoc_database_t*>(database_cache[static_cast<size_t>(hit)].handle);
}

// The pointer goes into the cache entry, so it holds only until the entry is emptied or the cache
// grows. An index past the end and an emptied entry both give the empty string.
const char* mongo_database_name(uint32_t index) {
  return index < database_cache.size() ? database_cache[index].name.c_str() : "";
}

// A handle value is resolved through its serial and skips the name checks. A String is brought to
// the full "database.collection" form, looked up, and given a new library handle on a miss. The
// cache owns the result, so callers must not destroy it.
mongoc_collection_t* mongo_collection_from_name(Connection* c, value_handle v, uint32_t* index) {
  mongo_connection* m = mongo_fields(c);
  if (kind_of(v) == value_kind::float_) {
    mongoc_collection_t* held = mongo_collection_handle_of(v, index);
    if (held == nullptr) raise_eval_error(6790, "コレクション不正");
    return held;
  }
  if (kind_of(v) != value_kind::string) raise_eval_error(6790, "コレクション不正");
  uint32_t length;
  const char* text = string_text(v, &length);
  // Only the first dot separates: "shop.a.b" means collection "a.b" in database "shop".
  const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
  std::string database;
  std::string full;
  const char* collection;
  if (dot == nullptr) {
    // Tested before the length, so even an empty name reports the absent database (6780) first.
    if (m->database == nullptr) raise_eval_error(6780, "データベースを指定していません");
    if (length == 0 || length > mongo_collection_name_limit) raise_eval_error(6785, "コレクション名不正");
    database = mongo_database_name(m->database_index);
    full = database + "." + std::string(text, length);
    collection = text;
  } else {
    // ".users" has its dot at position 0 and ends here; "shop." passes this test and fails the
    // next one with 6775.
    if (dot == text) raise_eval_error(6770, "データベース名不正");
    if (dot + 1 == text + length || length > mongo_collection_name_limit)
      raise_eval_error(6775, "コレクション名不正");
    database.assign(text, static_cast<size_t>(dot - text));
    full.assign(text, length);
    collection = dot + 1;
  }
  // Both spellings meet under the full name: with "shop" current, "users" and "shop.users" find
  // the same entry.
  int32_t hit = find_entry(collection_cache, m->client, full.data(), static_cast<uint32_t>(full.size()));
  if (hit < 0) {
    std::string name(collection);
    mongoc_collection_t* handle = mongoc.client_get_collection(m->client, database.c_str(), name.c_str());
    hit = static_cast<int32_t>(add_entry(&collection_cache, m->client, std::move(full), handle));
  }
  *index = static_cast<uint32_t>(hit);
  return static_cast<mongoc_collection_t*>(collection_cache[static_cast<size_t>(hit)].handle);
}

// Collections go before databases, and emptied entries are skipped, so a second call for the same
// client destroys nothing twice.
void mongo_handles_release(mongoc_client_t* client) {
  for (cache_entry& e : collection_cache) {
    if (e.client != client || e.handle == nullptr) continue;
    mongoc.collection_destroy(static_cast<mongoc_collection_t*>(e.handle));
    e = {nullptr, std::string(), nullptr, 0};
  }
  for (cache_entry& e : database_cache) {
    if (e.client != client || e.handle == nullptr) continue;
    mongoc.database_destroy(static_cast<mongoc_database_t*>(e.handle));
    e = {nullptr, std::string(), nullptr, 0};
  }
  // The vectors shrink only when no client has a live entry left. Clearing earlier would
  // invalidate the indexes other open Connections still hold.
  for (const cache_entry& e : database_cache)
    if (e.client != nullptr) return;
  for (const cache_entry& e : collection_cache)
    if (e.client != nullptr) return;
  database_cache.clear();
  collection_cache.clear();
}

value_handle mongo_database_handle(uint32_t index) {
  return handle_value(database_cache, index, float_mongo_database);
}

value_handle mongo_collection_handle(uint32_t index) {
  return handle_value(collection_cache, index, float_mongo_collection);
}

// On false, name is left as it was.
bool mongo_database_handle_name(value_handle v, std::string* name) {
  int32_t hit = live_entry(database_cache, v, float_mongo_database);
  if (hit < 0) return false;
  *name = database_cache[static_cast<size_t>(hit)].name;
  return true;
}

// The index must be that of a live entry; it is not checked. Collection entries of the same
// database are not touched.
void mongo_database_forget(uint32_t index) {
  cache_entry& e = database_cache[index];
  mongoc.database_destroy(static_cast<mongoc_database_t*>(e.handle));
  e = {nullptr, std::string(), nullptr, 0};
}

// The index is written only when a live entry is found.
mongoc_collection_t* mongo_collection_handle_of(value_handle v, uint32_t* index) {
  int32_t hit = live_entry(collection_cache, v, float_mongo_collection);
  if (hit < 0) return nullptr;
  *index = static_cast<uint32_t>(hit);
  return static_cast<mongoc_collection_t*>(collection_cache[static_cast<size_t>(hit)].handle);
}

// The cache takes over the handle, and mongo_handles_release destroys it. The empty name cannot be
// hit by mongo_collection_from_name, whose full names contain a dot.
uint32_t mongo_collection_keep(mongoc_client_t* client, mongoc_collection_t* collection) {
  return add_entry(&collection_cache, client, std::string(), collection);
}

// An entry from mongo_collection_keep stays nameless. The serial does not change, so handle values
// that scripts hold still resolve after the rename.
void mongo_collection_renamed(uint32_t index, const char* full_name) {
  cache_entry& e = collection_cache[index];
  if (!e.name.empty()) e.name = full_name;
}

// The operand's value is given up before the test, so the error path has nothing left to release.
Connection* mongo_connection_operand(op_node* node, uint32_t code) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* c = open_connection(first);
  value_discard(first);
  if (c == nullptr || c->kind != db_mongodb) raise_eval_error(code, "データベース接続不正");
  return c;
}

}  // namespace zolk

// The database and collection caches.
#include "database/mongo/mongo_handles.h"

#include <cstring>
#include <string>
#include <vector>

namespace zolk {

namespace {

struct cache_entry {
  mongoc_client_t* client;  // null once the client is closed
  std::string name;         // database, or "database.collection"
  void* handle;
};

std::vector<cache_entry> database_cache;
std::vector<cache_entry> collection_cache;

// The live entry of the client and name, or -1.
int32_t find_entry(const std::vector<cache_entry>& cache, mongoc_client_t* client, const char* name,
                   uint32_t length) {
  for (size_t i = 0; i < cache.size(); i++) {
    const cache_entry& e = cache[i];
    if (e.client == client && e.name.size() == length && std::memcmp(e.name.data(), name, length) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool is_live_collection(const void* handle) {
  for (const cache_entry& e : collection_cache)
    if (e.client != nullptr && e.handle == handle) return true;
  return false;
}

}  // namespace

mongoc_database_t* mongo_database_cached(mongoc_client_t* client, const char* name, uint32_t length,
                                         uint32_t* index) {
  int32_t hit = find_entry(database_cache, client, name, length);
  if (hit < 0) {
    std::string text(name, length);
    mongoc_database_t* handle = mongoc.client_get_database(client, text.c_str());
    database_cache.push_back({client, std::move(text), handle});
    hit = static_cast<int32_t>(database_cache.size() - 1);
  }
  *index = static_cast<uint32_t>(hit);
  return static_cast<mongoc_database_t*>(database_cache[static_cast<size_t>(hit)].handle);
}

const char* mongo_database_name(uint32_t index) {
  return index < database_cache.size() ? database_cache[index].name.c_str() : "";
}

mongoc_collection_t* mongo_collection_from_name(Connection* c, value_handle v, uint32_t* index) {
  mongo_connection* m = mongo_fields(c);
  if (kind_of(v) == value_kind::float_) {
    auto* cell = cell_as<float_cell>(v);
    if (cell->subtype == float_mongo_collection && is_live_collection(cell->pointer)) {
      *index = 0;
      return static_cast<mongoc_collection_t*>(cell->pointer);
    }
    raise_eval_error(6790, "コレクション不正");
  }
  if (kind_of(v) != value_kind::string) raise_eval_error(6790, "コレクション不正");
  uint32_t length;
  const char* text = string_text(v, &length);
  const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
  std::string database;
  std::string full;
  const char* collection;
  if (dot == nullptr) {
    if (m->database == nullptr) raise_eval_error(6780, "データベースを指定していません");
    if (length == 0 || length > mongo_collection_name_limit) raise_eval_error(6785, "コレクション名不正");
    database = mongo_database_name(m->database_index);
    full = database + "." + std::string(text, length);
    collection = text;
  } else {
    if (dot == text) raise_eval_error(6770, "データベース名不正");
    if (dot + 1 == text + length || length > mongo_collection_name_limit)
      raise_eval_error(6775, "コレクション名不正");
    database.assign(text, static_cast<size_t>(dot - text));
    full.assign(text, length);
    collection = dot + 1;
  }
  int32_t hit = find_entry(collection_cache, m->client, full.data(), static_cast<uint32_t>(full.size()));
  if (hit < 0) {
    std::string name(collection);
    mongoc_collection_t* handle = mongoc.client_get_collection(m->client, database.c_str(), name.c_str());
    collection_cache.push_back({m->client, std::move(full), handle});
    hit = static_cast<int32_t>(collection_cache.size() - 1);
  }
  *index = static_cast<uint32_t>(hit);
  return static_cast<mongoc_collection_t*>(collection_cache[static_cast<size_t>(hit)].handle);
}

void mongo_handles_release(mongoc_client_t* client) {
  for (cache_entry& e : collection_cache) {
    if (e.client != client || e.handle == nullptr) continue;
    mongoc.collection_destroy(static_cast<mongoc_collection_t*>(e.handle));
    e = {nullptr, std::string(), nullptr};
  }
  for (cache_entry& e : database_cache) {
    if (e.client != client || e.handle == nullptr) continue;
    mongoc.database_destroy(static_cast<mongoc_database_t*>(e.handle));
    e = {nullptr, std::string(), nullptr};
  }
  for (const cache_entry& e : database_cache)
    if (e.client != nullptr) return;
  for (const cache_entry& e : collection_cache)
    if (e.client != nullptr) return;
  database_cache.clear();
  collection_cache.clear();
}

Connection* mongo_connection_operand(op_node* node, uint32_t code) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* c = open_connection(first);
  value_discard(first);
  if (c == nullptr || c->kind != db_mongodb) raise_eval_error(code, "データベース接続不正");
  return c;
}

}  // namespace zolk

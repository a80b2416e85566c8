// The MongoDB fields of a Connection, and the process-wide caches of the
// database and collection handles that scripts name.
//
// A cache entry belongs to the client that made it: closing a client
// destroys its handles first, so a later Connection never gets a handle of
// a destroyed client, and a handle value a script still holds is refused
// (6790) once its entry is gone.
#pragma once

#include <cstdint>
#include <string>

#include "database/connections.h"
#include "database/mongo/mongo_library.h"
#include "engine/api.h"

namespace zolk {

// Laid over Connection::handles.
struct mongo_connection {
  mongoc_uri_t* uri;
  mongoc_client_t* client;
  mongoc_database_t* database;     // the current database, or null
  uint32_t database_index;         // its entry in the database cache
  uint32_t spare;
  mongoc_client_session_t* session;
  mongoc_session_opt_t* session_options;
  mongoc_transaction_opt_t* default_transaction_options;
  bson_t* operation_options;
  mongoc_write_concern_t* write_concern;
  mongoc_read_concern_t* read_concern;
  mongoc_transaction_opt_t* transaction_options;
};
static_assert(sizeof(mongo_connection) == sizeof(Connection::handles));

inline mongo_connection* mongo_fields(Connection* c) { return reinterpret_cast<mongo_connection*>(c->handles); }

// Database and collection names are refused above these lengths (a cut
// name would be another database or collection).
constexpr uint32_t mongo_database_name_limit = 255;
constexpr uint32_t mongo_collection_name_limit = 2047;

// The client's handle of the database, made once.
mongoc_database_t* mongo_database_cached(mongoc_client_t* client, const char* name, uint32_t length,
                                         uint32_t* index);
// The current database's name (empty without one).
const char* mongo_database_name(uint32_t index);

// The collection a value names: a collection handle that is still live, or
// a String "collection" (in the current database) or "database.collection".
// EVAL 6770-6790.
mongoc_collection_t* mongo_collection_from_name(Connection* c, value_handle v, uint32_t* index);

// New handle values (subtypes 17 and 18) of a database or collection cache
// entry. A handle value names its entry by a serial number that is never
// reused, so one of a dropped database or of a closed client names no
// live entry, even when the library reuses the address.
value_handle mongo_database_handle(uint32_t index);
value_handle mongo_collection_handle(uint32_t index);

// The name of the live database a database handle value names; false for
// any other value and for a handle of a dropped database or closed client.
bool mongo_database_handle_name(value_handle v, std::string* name);

// Destroys the database cache entry's handle and takes the entry out (its
// index is not reused; a later use of the name makes a new entry).
void mongo_database_forget(uint32_t index);

// The live collection a collection handle value names and its entry, or
// null.
mongoc_collection_t* mongo_collection_handle_of(value_handle v, uint32_t* index);

// Enters a collection handle made outside the cache (by a create) under no
// name, so that handle values of it resolve and it is destroyed with its
// client; its entry index.
uint32_t mongo_collection_keep(mongoc_client_t* client, mongoc_collection_t* collection);

// After a rename, a named entry takes the new full name: the old name then
// makes a fresh handle of the old namespace.
void mongo_collection_renamed(uint32_t index, const char* full_name);

// The MongoDB Connection the statement's first operand gives, else EVAL
// code "データベース接続不正". The statements keep it busy (busy_scope) while
// they evaluate their other operands and run: a closeDb in one of them, or
// in record_map's statements, is refused (1365) instead of freeing the
// client under the statement.
Connection* mongo_connection_operand(op_node* node, uint32_t code);

// Destroys every handle the client made (before the client is destroyed).
void mongo_handles_release(mongoc_client_t* client);

}  // namespace zolk

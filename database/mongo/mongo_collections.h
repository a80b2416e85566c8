// The MongoDB collection statements: mongo_get_collection,
// mongo_collection_name, mongo_create_collection, mongo_exists_collection,
// mongo_rename_collection and mongo_drop_collection.
//
// A name given as "database.collection" or "collection" (in the current
// database) that does not fit 1023 bytes is refused with the statement's
// collection-name code, never cut. A rename moves the cache entry to the
// new name, so the old name then makes a fresh handle of the old
// namespace. The drop passes the operation options (it joins a
// transaction) and returns its failure as a String.
#pragma once

#include "engine/api.h"

namespace zolk {

namespace ops {
value_handle op_mongo_collection_name(op_node* node);    // 195 mongo_collection_name(conn, handle)
value_handle op_mongo_get_collection(op_node* node);     // 196 mongo_get_collection(conn, collection)
value_handle op_mongo_rename_collection(op_node* node);  // 197 mongo_rename_collection(conn, collection, name)
value_handle op_mongo_create_collection(op_node* node);  // 208 mongo_create_collection(conn, name)
value_handle op_mongo_exists_collection(op_node* node);  // 209 mongo_exists_collection(conn, name)
value_handle op_mongo_drop_collection(op_node* node);    // 219 mongo_drop_collection(conn, collection)
}  // namespace ops

}  // namespace zolk

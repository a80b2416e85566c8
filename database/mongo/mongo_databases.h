// The MongoDB database statements: mongo_use_db, mongo_current_db,
// mongo_get_database, mongo_drop_db and mongo_collection_names.
//
// A database argument is a name or a database handle value; a handle is
// resolved among the live handles (one of a dropped database or of a closed
// client is the statement's database-name code) and, by its name, through
// the Connection's own client.
#pragma once

#include <cstdint>
#include <string>

#include "database/connections.h"
#include "database/mongo/mongo_library.h"
#include "engine/api.h"

namespace zolk {

// The name a database argument gives: a live database handle's, or a
// non-empty String's; else EVAL code "message".
std::string mongo_database_argument(value_handle v, uint32_t code, const char* message);

namespace ops {
value_handle op_mongo_use_db(op_node* node);            // 199 mongo_use_db(conn, database)
value_handle op_mongo_drop_db(op_node* node);           // 200 mongo_drop_db(conn, database)
value_handle op_mongo_current_db(op_node* node);        // 201 mongo_current_db(conn)
value_handle op_mongo_get_database(op_node* node);      // 202 mongo_get_database(conn, name)
value_handle op_mongo_collection_names(op_node* node);  // 203 mongo_collection_names(conn [, database])
}  // namespace ops

}  // namespace zolk

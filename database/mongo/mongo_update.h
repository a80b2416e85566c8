// The MongoDB statements mongo_update_one and mongo_update_many.
//
// Only a pure $set goes to the server as an update (class 1). With $inc,
// $min, $max or $mul (class 2) the program reads the matching documents and
// writes a $set of the new values back by _id; with $rename or $unset
// (class 3) it replaces each document by a rebuilt one. Reads and writes
// both join an open transaction, so the reads see its own earlier writes.
// The read and the write are two requests: a change another client makes
// between them is overwritten.
#pragma once

#include "engine/api.h"

namespace zolk {

namespace ops {
value_handle op_mongo_update_one(op_node* node);   // 215 mongo_update_one(conn, collection, filter, operators [, rows])
value_handle op_mongo_update_many(op_node* node);  // 216 mongo_update_many(conn, collection, filter, operators [, rows])
}  // namespace ops

}  // namespace zolk

// The MongoDB write statements mongo_insert, mongo_delete_one and
// mongo_delete_many, and the count of a write's reply.
//
// Documents and filters are BSON built from values. With a text and bind
// rows, the text is compiled once into a Hash template (script code, never
// request data) and each row reaches it as the value of the local slot
// `_c__o__l__m_`, never spliced into the text. The writes pass the
// Connection's operation options, so they join its transaction.
#pragma once

#include <cstdint>

#include "database/mongo/mongo_library.h"
#include "engine/api.h"

namespace zolk {

// The reply's int32 field, 0 when missing or of another type; an int64 is
// EVAL 6355. The reply is destroyed in every case.
uint32_t mongo_reply_count(bson_t* reply, const char* field);

namespace ops {
value_handle op_mongo_insert(op_node* node);       // 214 mongo_insert(conn, collection, documents [, rows])
value_handle op_mongo_delete_one(op_node* node);   // 217 mongo_delete_one(conn, collection, filter [, rows])
value_handle op_mongo_delete_many(op_node* node);  // 218 mongo_delete_many(conn, collection, filter [, rows])
}  // namespace ops

}  // namespace zolk

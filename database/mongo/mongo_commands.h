// mongoc_read_command and mongoc_write_command: one command document sent
// to a database, its reply read back as a script value.
//
// A read goes with read preference secondary and read concern majority, a
// write with write concern majority and a 30000 ms time-out; neither joins
// a transaction. The reply's JSON text (bson_as_json) is read by the
// parser's object or array literal reader, whose errors it keeps.
#pragma once

#include "engine/api.h"

namespace zolk {

namespace ops {
value_handle op_mongoc_read_command(op_node* node);   // 210 mongoc_read_command(conn, command [, database])
value_handle op_mongoc_write_command(op_node* node);  // 211 mongoc_write_command(conn, command [, database])
}  // namespace ops

}  // namespace zolk

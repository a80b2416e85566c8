// record_hash and record_map on a Redis Connection, run by the Redis
// driver's table for the statements of record_statements.h.
//
// record_hash(conn, key_pattern, key columns): one Hash pair per key, in walk
// order. The key columns are an Integer k (key: segment k, 0 the first
// segment; value: the key's value) or [key, value] of two column indexes
// (a segment 1 and up, or the value). A key text met twice gives two pairs.
//
// record_map(conn, key_pattern, statements): the statements run once per
// key with `_c__o__l__m_` holding the segments' values (all of them, from
// segment 0) and `_v__a__l_` the key's value; "%N" names segment N, "%#"
// the row and "%$" the value. The value of the statement is its statements
// String.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

struct Connection;

value_handle redis_record_hash(op_node* node, Connection* c);
value_handle redis_record_map(op_node* node, Connection* c);

}  // namespace zolk

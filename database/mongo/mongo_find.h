// The MongoDB read statements: mongo_find (rows of the key fields),
// mongo_find_hash (whole documents), record_hash (one Hash of key/value
// pairs), record_map (statements run per document), mongo_count. Filters and options are BSON built from Hashes;
// reads run outside any transaction. Every way out destroys the cursor and
// the documents.
#pragma once

#include "database/connections.h"
#include "engine/api.h"

namespace zolk {

enum class mongo_find_mode { rows = 0, hashes = 1, key_hash = 2 };

// The common body: evaluates the connection and the query, runs the find.
value_handle mongo_find_run(op_node* node, mongo_find_mode mode);

// record_hash and record_map forwarded for a MongoDB Connection. record_map
// runs its statement text once per document ("%N" the N-th column, "%0"
// the row Array); at most 256 columns (6185).
value_handle mongo_record_hash(op_node* node, Connection* c);
value_handle mongo_record_map(op_node* node, Connection* c);

namespace ops {
value_handle op_mongo_find(op_node* node);       // 212 mongo_find(conn, query [, x])
value_handle op_mongo_find_hash(op_node* node);  // 206 mongo_find_hash(conn, query [, x])
value_handle op_mongo_count(op_node* node);      // 213 mongo_count(conn, collection [, filter])
}  // namespace ops

}  // namespace zolk

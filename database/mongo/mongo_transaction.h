// The MongoDB transaction statements mongo_transaction, mongo_commit and
// mongo_rollback, and the commit that closeDb shares.
//
// A transaction lives in a session appended to the Connection's operation
// options, which the writes and mongo_drop_collection pass. Whenever the
// session ends (commit, failed commit, rollback, a start that failed once
// the session was appended) the operation options are made anew, so that
// later statements do not carry the ended session's id.
#pragma once

#include "database/mongo/mongo_handles.h"
#include "engine/api.h"

namespace zolk {

// Commits the session's transaction, retrying every 50 ms while the reply
// carries the label "UnknownTransactionCommitResult", for at most 5
// seconds since the first attempt; whether a commit succeeded (else the
// last attempt's error).
bool mongo_commit_session(mongo_connection* m, bson_error_t* error);

namespace ops {
value_handle op_mongo_transaction(op_node* node);  // 198 mongo_transaction(conn [, level [, time-out]])
value_handle op_mongo_rollback(op_node* node);     // 204 mongo_rollback(conn)
value_handle op_mongo_commit(op_node* node);       // 205 mongo_commit(conn)
}  // namespace ops

}  // namespace zolk

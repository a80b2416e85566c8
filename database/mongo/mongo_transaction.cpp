// mongo_transaction, mongo_commit and mongo_rollback.
#include "database/mongo/mongo_transaction.h"

#include <ctime>
#include <string>

#include "database/mongo/mongo_driver.h"

namespace zolk {

namespace {

// Ten seconds, used when the script gives no third operand.
constexpr int32_t default_timeout_milliseconds = 10000;
// Five seconds. With the 50 millisecond pause below that allows at most about 100 attempts.
constexpr int64_t commit_retry_microseconds = 5000000;
constexpr long commit_pause_nanoseconds = 50000000;
// libmongoc's value for reading from the primary, repeated here because its headers are not
// included.
constexpr int read_primary = 1;

// Releases the session objects and makes the operation options anew.
void end_session(Connection* c) {
  // The operation options received the session's identification in op_mongo_transaction. Leaving
  // them in place would tie later statements to a session that is gone, so an empty document
  // replaces them.
  mongo_session_clear(c);
  mongo_connection* m = mongo_fields(c);
  bson.destroy(m->operation_options);
  m->operation_options = bson.new_();
}

// The read concern level operand: "snapshot" when absent or empty.
std::string level_operand(op_node* node) {
  // Operand 0 is the connection. A script that wants to set only the timeout passes an empty
  // String here and still gets "snapshot".
  if (node_operand_count(node) < 2) return "snapshot";
  value_handle v = eval_value(node_operand(node, 1));
  value_hold hold(v);
  if (kind_of(v) != value_kind::string) raise_eval_error(6565, "mongo_transactionのread mode 不正");
  uint32_t length;
  const char* text = string_text(v, &length);
  return length == 0 ? std::string("snapshot") : std::string(text, length);
}

// Any value but an integer is refused with 6570. The number goes unchanged into the write concern
// as milliseconds.
int32_t timeout_operand(op_node* node) {
  if (node_operand_count(node) < 3) return default_timeout_milliseconds;
  value_handle v = eval_value(node_operand(node, 2));
  value_hold hold(v);
  if (kind_of(v) != value_kind::integer) raise_eval_error(6570, "mongo_transactionのTimeout 不正");
  return integer_value(v);
}

// The session options, whose default transaction options carry the read
// concern of the level.
void make_session_options(mongo_connection* m, const std::string& level) {
  // The objects are stored in the Connection as soon as they are made, so that mongo_session_clear
  // can find them on a failure further on.
  m->default_transaction_options = mongoc.transaction_opts_new();
  m->read_concern = mongoc.read_concern_new();
  mongoc.read_concern_set_level(m->read_concern, level.c_str());
  mongoc.transaction_opts_set_read_concern(m->default_transaction_options, m->read_concern);
  m->session_options = mongoc.session_opts_new();
  mongoc.session_opts_set_default_transaction_opts(m->session_options, m->default_transaction_options);
}

// The transaction options, carrying a majority write concern and read
// preference primary: a transaction's reads (those of mongo_update) must go
// to the primary, whatever read preference the URI names.
void make_transaction_options(mongo_connection* m, int32_t timeout) {
  m->transaction_options = mongoc.transaction_opts_new();
  m->write_concern = mongoc.write_concern_new();
  mongoc.write_concern_set_wmajority(m->write_concern, timeout);
  mongoc.transaction_opts_set_write_concern(m->transaction_options, m->write_concern);
  mongoc_read_prefs_t* primary = mongoc.read_prefs_new(read_primary);
  mongoc.transaction_opts_set_read_prefs(m->transaction_options, primary);
  // The transaction options keep their own copy of the read preference, so this one can go at
  // once.
  mongoc.read_prefs_destroy(primary);
}

}  // namespace

// Commits, and repeats only while the server's answer leaves open whether the commit took effect;
// repeating a commit does not apply it twice. True means committed. On false, error describes the
// last attempt, whether it was a definite failure or the time ran out. The session is left for the
// caller to end.
bool mongo_commit_session(mongo_connection* m, bson_error_t* error) {
  int64_t start = bson.get_monotonic_time();
  while (bson.get_monotonic_time() - start < commit_retry_microseconds) {
    bson_t reply;
    bool committed = mongoc.client_session_commit_transaction(m->session, &reply, error);
    // The label is read from the reply, so this must come before the reply is destroyed.
    bool unknown = !committed && mongoc.error_has_label(&reply, "UnknownTransactionCommitResult");
    bson.destroy(&reply);
    if (committed) return true;
    if (!unknown) return false;
    timespec pause{0, commit_pause_nanoseconds};
    nanosleep(&pause, nullptr);
  }
  return false;
}

namespace ops {

// Evaluates the operands, then builds session options, session and transaction options in that
// order, as each step uses the one before. A failure undoes what was built, so the Connection is
// again without a session and the script can try anew.
value_handle op_mongo_transaction(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6555);
  busy_scope busy(c);
  mongo_connection* m = mongo_fields(c);
  // Refuses a nested transaction before the other operands are evaluated, so their side effects do
  // not happen.
  if (m->session != nullptr) raise_eval_error(6560, "mongo_transaction 不正");
  std::string level = level_operand(node);
  int32_t timeout = timeout_operand(node);
  // Again: the operands may have started a transaction of their own.
  if (m->session != nullptr) raise_eval_error(6560, "mongo_transaction 不正");
  make_session_options(m, level);
  bson_error_t error;
  m->session = mongoc.client_start_session(m->client, m->session_options, &error);
  if (m->session == nullptr) {
    // The operation options have not been touched yet, so clearing the session objects is enough;
    // the later failures need end_session.
    mongo_session_clear(c);
    raise_eval_error(6575, "mongo_transactionのセッション開始エラー(%s)", error.message);
  }
  make_transaction_options(m, timeout);
  if (!mongoc.client_session_append(m->session, m->operation_options, &error)) {
    end_session(c);
    raise_eval_error(6580, "mongo_transactionセッションのオプション設定エラー(%s)", error.message);
  }
  if (!mongoc.client_session_start_transaction(m->session, m->transaction_options, &error)) {
    end_session(c);
    raise_eval_error(6585, "mongo_transactionの開始エラー(%s)", error.message);
  }
  return h_undefined;
}

// The session ends whether or not the commit succeeds. After 6610 a rollback finds no session and
// raises 6595, and the script has to start a new transaction.
value_handle op_mongo_commit(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6600);
  mongo_connection* m = mongo_fields(c);
  if (m->session == nullptr) raise_eval_error(6605, "セッション不正");
  bson_error_t error;
  bool committed = mongo_commit_session(m, &error);
  // Runs before the raise, which leaves the function. The message stays readable because error is
  // a local struct, not part of the session.
  end_session(c);
  if (!committed) raise_eval_error(6610, "COMMIT 失敗(%s)", error.message);
  return h_undefined;
}

value_handle op_mongo_rollback(op_node* node) {
  Connection* c = mongo_connection_operand(node, 6590);
  mongo_connection* m = mongo_fields(c);
  if (m->session == nullptr) raise_eval_error(6595, "ROLLBACK 不正");
  // The result is not used and no error is asked for: the session is ended in either case.
  mongoc.client_session_abort_transaction(m->session, nullptr);
  end_session(c);
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

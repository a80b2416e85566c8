// mongoc_read_command and mongoc_write_command.
#include "database/mongo/mongo_commands.h"

#include <cstring>
#include <string>

#include "database/hash_template.h"
#include "database/mongo/mongo_bson.h"
#include "database/mongo/mongo_databases.h"
#include "database/mongo/mongo_handles.h"

namespace zolk {

namespace {

// Sends one command document to a database and turns the reply into a script value. Reads and
// writes share one path, command_statement: it resolves the Connection, converts the Hash to BSON,
// settles the database name, runs the command and parses the reply's JSON text. The write flag
// picks the set of error codes and, in run_command, the driver call with its options. A failed
// command raises before its reply is read.
constexpr uint32_t name_buffer_size = 1024;
constexpr int read_secondary = 2;
constexpr int32_t write_timeout_milliseconds = 30000;

// The codes and texts of one of the two statements.
struct command_codes {
  uint32_t connection, not_hash, bad_database, no_database, not_literal, failed;
  const char* statement;
  const char* bad_database_message;
};

// The numbers follow the field order of command_codes, so a command that is no Hash gives 6755 for
// a read and 6785 for a write.
constexpr command_codes read_codes{6750, 6755, 6760, 6765, 6770, 6775, "mongoc_read_command", "のデータベース名不正"};
constexpr command_codes write_codes{6780, 6785, 6790, 6795, 6800, 6805, "mongoc_write_command", "データベース名不正"};

// The command document of the Hash operand.
void command_operand(op_node* node, bson_t* command, const command_codes& codes) {
  value_handle v = eval_value(node_operand(node, 1));
  value_hold hold(v);
  // The kind is checked before mongo_append_hash is given the value. The hold ends with this
  // function, because later steps use only the BSON document.
  if (kind_of(v) != value_kind::hash) raise_eval_error(codes.not_hash, "%sのcommand不正", codes.statement);
  mongo_append_hash(command, v);
}

// The database's name: the third operand (entered in the cache), else the
// current database's.
std::string database_operand(Connection* c, op_node* node, const command_codes& codes) {
  mongo_connection* m = mongo_fields(c);
  std::string name;
  if (node_operand_count(node) > 2) {
    value_handle v = eval_value(node_operand(node, 2));
    value_hold hold(v);
    name = mongo_database_argument(v, codes.bad_database, codes.bad_database_message);
    // The longest name that passes is 1023 bytes; one of 1024 is refused rather than cut, since a
    // cut name could be another database.
    if (name.size() >= name_buffer_size) raise_eval_error(codes.bad_database, "%s", codes.bad_database_message);
    uint32_t index;
    // Only the cache entry is wanted here. The command itself is addressed by the name, so the
    // returned database and the index are not used.
    mongo_database_cached(m->client, name.data(), static_cast<uint32_t>(name.size()), &index);
    return name;
  }
  // The index means something only while a current database is set, so the pointer is tested
  // before the name is looked up.
  if (m->database == nullptr) raise_eval_error(codes.no_database, "データベースを指定していません");
  return mongo_database_name(m->database_index);
}

// The reply's JSON text, released with its scope.
class json_text {
 public:
  // The text is allocated by libbson and must go back through bson.free. Copying is deleted
  // because two owners would free it twice.
  explicit json_text(const bson_t* reply) : text_(bson.as_json(reply, nullptr)) {}
  ~json_text() { bson.free(text_); }
  json_text(const json_text&) = delete;
  json_text& operator=(const json_text&) = delete;
  char* get() const { return text_; }

 private:
  char* text_;
};

// The value of the object or array literal the reply's text holds.
value_handle reply_value(const bson_t* reply, const command_codes& codes) {
  json_text json(reply);
  char* start = json.get();
  // bson_as_json returns null when it cannot convert the document, and there is then no text to
  // put after the colon.
  if (start == nullptr) raise_eval_error(codes.not_literal, "%s error(return): ", codes.statement);
  value_handle value;
  char* other;
  if (!mongo_literal_value(start, &value, &other))
    raise_eval_error(codes.not_literal, "%s error(return): %s", codes.statement, other);
  return value;
}

// The reply of a read (with read preference secondary and read concern
// majority) or of a write (write concern majority, 30000 ms).
bool run_command(mongoc_client_t* client, const char* database, const bson_t* command, bool write, bson_t* reply,
                 bson_error_t* error) {
  bson_document options;
  if (write) {
    mongoc_write_concern_t* concern = mongoc.write_concern_new();
    mongoc.write_concern_set_wmajority(concern, write_timeout_milliseconds);
    // The append copies the concern into the options document, so the concern can be destroyed
    // before the command runs.
    mongoc.write_concern_append(concern, options.get());
    mongoc.write_concern_destroy(concern);
    return mongoc.client_write_command_with_opts(client, database, command, options.get(), reply, error);
  }
  mongoc_read_prefs_t* preferences = mongoc.read_prefs_new(read_secondary);
  mongoc_read_concern_t* concern = mongoc.read_concern_new();
  mongoc.read_concern_set_level(concern, "majority");
  mongoc.read_concern_append(concern, options.get());
  mongoc.read_concern_destroy(concern);
  // Unlike the read concern, the preferences are passed by pointer and must live until the call
  // returns. That is why the result is kept in done while they are destroyed.
  bool done = mongoc.client_read_command_with_opts(client, database, command, preferences, options.get(), reply, error);
  mongoc.read_prefs_destroy(preferences);
  return done;
}

value_handle command_statement(op_node* node, bool write) {
  const command_codes& codes = write ? write_codes : read_codes;
  Connection* c = mongo_connection_operand(node, codes.connection);
  busy_scope busy(c);
  bson_document command;
  // The command operand is evaluated and checked before the database operand, so when both are bad
  // the not_hash code is the one raised.
  command_operand(node, command.get(), codes);
  std::string database = database_operand(c, node, codes);
  bson_child reply;
  bson_error_t error;
  if (!run_command(mongo_fields(c)->client, database.c_str(), command.get(), write, reply.get(), &error))
    raise_eval_error(codes.failed, "%s error: %s", codes.statement, error.message);
  return reply_value(reply.get(), codes);
}

}  // namespace

namespace ops {

value_handle op_mongoc_read_command(op_node* node) { return command_statement(node, false); }
value_handle op_mongoc_write_command(op_node* node) { return command_statement(node, true); }

}  // namespace ops

}  // namespace zolk

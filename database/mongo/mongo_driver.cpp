// The MongoDB driver's connect, close and end-of-run rollback.
#include "database/mongo/mongo_driver.h"

#include <cstring>

#include "database/connections.h"
#include "database/mongo/mongo_find.h"
#include "database/mongo/mongo_handles.h"
#include "database/mongo/mongo_library.h"
#include "database/mongo/mongo_transaction.h"
#include "database/mongo/mongo_uri_mask.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Opens and closes the client behind a Connection and fills the driver table through which the
// engine reaches MongoDB. mongo_connect checks the text, binds and starts the libraries, then
// stores the URI, the client and the options in the connection. Closing and the end-of-run
// rollback both take this down in the same order: the session objects first, then the cached
// handles, the client and the URI. Fields are cleared as they are destroyed, so a partly built
// connection can be taken down too.
constexpr int32_t error_api_version = 2;

// The database name after the "://": from the first '/' to the first '?'.
// 6025 above 255 bytes (a cut name would be another database).
void connect_database_name(const char* connect_text, const char** name, uint32_t* length) {
  // The caller must already have found "://", since 3 is added to the result unchecked. For
  // "://h/shop?w=1" the name starts at 's' and its length is 4.
  const char* after = std::strstr(connect_text, "://") + 3;
  const char* slash = std::strchr(after, '/');
  *name = nullptr;
  *length = 0;
  // Without a slash there is no name. The length stays 0, and mongo_connect then selects no
  // database.
  if (slash == nullptr) return;
  const char* end = std::strchr(slash + 1, '?');
  size_t n = end != nullptr ? static_cast<size_t>(end - slash - 1) : std::strlen(slash + 1);
  if (n > mongo_database_name_limit) raise_eval_error(6025, "接続文字列 不正");
  *name = slash + 1;
  *length = static_cast<uint32_t>(n);
}

// Destroys the object of a field when present and clears the field.
template <typename T>
void destroy_field(T** field, void (*destroy)(T*)) {
  if (*field != nullptr) destroy(*field);
  *field = nullptr;
}

void destroy_client(mongo_connection* m) {
  destroy_field(&m->operation_options, bson.destroy);
  // Cached databases and collections belong to the client and have to be released while it still
  // exists.
  if (m->client != nullptr) mongo_handles_release(m->client);
  destroy_field(&m->client, mongoc.client_destroy);
  // The database object comes from the handle cache, so the field is only cleared here and not
  // destroyed.
  m->database = nullptr;
  destroy_field(&m->uri, mongoc.uri_destroy);
}

void mongo_connect(Connection* c, const char* library, const char* connect_text) {
  // This test must come first, because connect_database_name relies on "://" being present.
  if (std::strstr(connect_text, "://") == nullptr) raise_eval_error(6025, "接続文字列 不正");
  const char* name;
  uint32_t name_length;
  connect_database_name(connect_text, &name, &name_length);
  // The driver functions are called through the mongoc and bson tables, so binding and starting
  // come before the first such call.
  mongo_bind_libraries(library);
  mongo_library_start();
  mongo_connection* m = mongo_fields(c);
  bson_error_t error;
  mongoc_uri_t* uri = mongoc.uri_new_with_error(connect_text, &error);
  if (uri == nullptr) {
    // A connection text can hold a password, and the driver's message may quote the text, so both
    // are masked before they reach the error.
    mongo_masked_uri masked = mongo_mask_uri(connect_text);
    raise_eval_error(6030, "MongoDb URIエラー URI: %s\n           メッセージ: %s", masked.text.c_str(),
                     mongo_mask_message(masked, error.message).c_str());
  }
  // Stored before the client is made, so that destroy_client also frees the URI when the client
  // cannot be created.
  m->uri = uri;
  m->client = mongoc.client_new_from_uri(uri);
  if (m->client == nullptr) {
    destroy_client(m);
    raise_eval_error(6035, "MongoDb接続エラー URI: %s", mongo_mask_uri(connect_text).text.c_str());
  }
  m->operation_options = bson.new_();
  mongoc.client_set_error_api(m->client, error_api_version);
  if (name_length != 0) m->database = mongo_database_cached(m->client, name, name_length, &m->database_index);
}

void mongo_close(Connection* c, uint32_t commit) {
  mongo_connection* m = mongo_fields(c);
  bool committed = false;
  // The transaction has to be settled while the session exists, since mongo_session_clear destroys
  // it. The result of an abort is not looked at.
  if (m->session != nullptr) {
    bson_error_t error;
    if (commit) {
      committed = mongo_commit_session(m, &error);
    } else {
      mongoc.client_session_abort_transaction(m->session, &error);
    }
  }
  mongo_session_clear(c);
  destroy_client(m);
  if (commit && !committed) {
    // The session and the client are already gone, so the entry is removed before the raise.
    // Otherwise the table would keep a Connection without a client.
    connection_table_remove(c);
    raise_eval_error(6052, "データベース接続終了のCOMMIT失敗");
  }
}

void mongo_rollback(Connection* c) {
  // No abort is called here: destroying a session makes libmongoc abort a transaction still in
  // progress.
  mongo_session_clear(c);
  destroy_client(mongo_fields(c));
}

}  // namespace

// The client and the operation options stay, so the connection remains usable for work outside a
// transaction. Calling it twice does no harm, as cleared fields are skipped.
void mongo_session_clear(Connection* c) {
  mongo_connection* m = mongo_fields(c);
  destroy_field(&m->write_concern, mongoc.write_concern_destroy);
  destroy_field(&m->read_concern, mongoc.read_concern_destroy);
  destroy_field(&m->transaction_options, mongoc.transaction_opts_destroy);
  destroy_field(&m->default_transaction_options, mongoc.transaction_opts_destroy);
  destroy_field(&m->session, mongoc.client_session_destroy);
  destroy_field(&m->session_options, mongoc.session_opts_destroy);
}

const db_driver mongo_driver = {
    mongo_connect, mongo_close, mongo_rollback, nullptr, nullptr, nullptr, nullptr, nullptr,
    mongo_library_end, mongo_record_hash, mongo_record_map,
};

}  // namespace zolk

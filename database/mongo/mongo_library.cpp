// The binding tables of libmongoc and libbson, and the library's start and
// end in the process.
#include "database/mongo/mongo_library.h"

#include <cstdio>
#include <cstring>

#include "database/load_dll.h"
#include "engine/api.h"

namespace zolk {

// Static storage with empty initialisers makes the slots null until mongo_bind_libraries fills
// them. Calling through one before that is a call through a null pointer.
mongoc_entry_points mongoc = {};
bson_entry_points bson = {};

namespace {

// Room for both paths, the separator and the terminating NUL.
constexpr uint32_t library_text_size = 512;

// Pairs the address of a slot with the exported name to look up. The lookup goes by name alone, so
// the compiler cannot notice a row that pairs a slot with the wrong function. The null row ends
// the table, and new rows go above it. A name listed twice just fills the same slot again with the
// same address.
const lib_binding mongoc_binding_table[] = {
    {&mongoc.init, "mongoc_init"},
    {&mongoc.client_get_collection, "mongoc_client_get_collection"},
    {&mongoc.collection_find_with_opts, "mongoc_collection_find_with_opts"},
    {&mongoc.collection_destroy, "mongoc_collection_destroy"},
    {&mongoc.client_destroy, "mongoc_client_destroy"},
    {&mongoc.cleanup, "mongoc_cleanup"},
    {&mongoc.cursor_next, "mongoc_cursor_next"},
    {&mongoc.cursor_error, "mongoc_cursor_error"},
    {&mongoc.cursor_destroy, "mongoc_cursor_destroy"},
    {&mongoc.client_new_from_uri, "mongoc_client_new_from_uri"},
    {&mongoc.uri_destroy, "mongoc_uri_destroy"},
    {&mongoc.client_set_error_api, "mongoc_client_set_error_api"},
    {&mongoc.uri_new_with_error, "mongoc_uri_new_with_error"},
    {&mongoc.collection_count_documents, "mongoc_collection_count_documents"},
    {&mongoc.collection_insert_many, "mongoc_collection_insert_many"},
    {&mongoc.transaction_opts_new, "mongoc_transaction_opts_new"},
    {&mongoc.transaction_opts_set_read_concern, "mongoc_transaction_opts_set_read_concern"},
    {&mongoc.transaction_opts_set_write_concern, "mongoc_transaction_opts_set_write_concern"},
    {&mongoc.transaction_opts_set_read_prefs, "mongoc_transaction_opts_set_read_prefs"},
    {&mongoc.transaction_opts_destroy, "mongoc_transaction_opts_destroy"},
    {&mongoc.write_concern_set_wmajority, "mongoc_write_concern_set_wmajority"},
    {&mongoc.read_concern_new, "mongoc_read_concern_new"},
    {&mongoc.read_concern_set_level, "mongoc_read_concern_set_level"},
    {&mongoc.read_concern_destroy, "mongoc_read_concern_destroy"},
    {&mongoc.write_concern_destroy, "mongoc_write_concern_destroy"},
    {&mongoc.client_session_destroy, "mongoc_client_session_destroy"},
    {&mongoc.client_start_session, "mongoc_client_start_session"},
    {&mongoc.collection_update_one, "mongoc_collection_update_one"},
    {&mongoc.collection_update_many, "mongoc_collection_update_many"},
    {&mongoc.collection_delete_one, "mongoc_collection_delete_one"},
    {&mongoc.collection_delete_many, "mongoc_collection_delete_many"},
    {&mongoc.collection_drop_with_opts, "mongoc_collection_drop_with_opts"},
    {&mongoc.database_get_collection, "mongoc_database_get_collection"},
    {&mongoc.collection_get_name, "mongoc_collection_get_name"},
    {&mongoc.collection_rename, "mongoc_collection_rename"},
    {&mongoc.client_get_database, "mongoc_client_get_database"},
    {&mongoc.database_get_collection_names_with_opts, "mongoc_database_get_collection_names_with_opts"},
    {&mongoc.database_drop_with_opts, "mongoc_database_drop_with_opts"},
    {&mongoc.database_destroy, "mongoc_database_destroy"},
    {&mongoc.session_opts_destroy, "mongoc_session_opts_destroy"},
    {&mongoc.session_opts_new, "mongoc_session_opts_new"},
    {&mongoc.session_opts_set_default_transaction_opts, "mongoc_session_opts_set_default_transaction_opts"},
    {&mongoc.client_session_append, "mongoc_client_session_append"},
    {&mongoc.client_session_start_transaction, "mongoc_client_session_start_transaction"},
    {&mongoc.client_session_abort_transaction, "mongoc_client_session_abort_transaction"},
    {&mongoc.client_session_commit_transaction, "mongoc_client_session_commit_transaction"},
    {&mongoc.error_has_label, "mongoc_error_has_label"},
    {&mongoc.database_create_collection, "mongoc_database_create_collection"},
    {&mongoc.collection_replace_one, "mongoc_collection_replace_one"},
    {&mongoc.database_has_collection, "mongoc_database_has_collection"},
    {&mongoc.client_read_command_with_opts, "mongoc_client_read_command_with_opts"},
    {&mongoc.client_write_command_with_opts, "mongoc_client_write_command_with_opts"},
    {&mongoc.read_prefs_new, "mongoc_read_prefs_new"},
    {&mongoc.write_concern_new, "mongoc_write_concern_new"},
    {&mongoc.write_concern_append, "mongoc_write_concern_append"},
    {&mongoc.read_concern_append, "mongoc_read_concern_append"},
    {&mongoc.read_concern_set_level, "mongoc_read_concern_set_level"},
    {&mongoc.read_concern_new, "mongoc_read_concern_new"},
    {&mongoc.write_concern_set_wmajority, "mongoc_write_concern_set_wmajority"},
    {nullptr, nullptr},
};

// Bound from libmongoc beside its table: by default libmongoc writes its
// log to standard output, the reply stream.
const lib_binding mongoc_log_binding_table[] = {
    {&mongoc.log_set_handler, "mongoc_log_set_handler"},
    {nullptr, nullptr},
};

// Bound beside the tables: the releases of what the command statements get
// from the libraries (read preferences, the JSON text of a reply).
const lib_binding mongoc_release_binding_table[] = {
    {&mongoc.read_prefs_destroy, "mongoc_read_prefs_destroy"},
    {nullptr, nullptr},
};

// Text that bson.as_json returns is allocated by libbson and must go back through this function,
// not through the program's own free.
const lib_binding bson_release_binding_table[] = {
    {&bson.free, "bson_free"},
    {nullptr, nullptr},
};

// These names come from the second library of the text, so a bson_ function put into one of the
// mongoc tables would be looked up in the wrong library.
const lib_binding bson_binding_table[] = {
    {&bson.new_, "bson_new"},
    {&bson.append_utf8, "bson_append_utf8"},
    {&bson.destroy, "bson_destroy"},
    {&bson.iter_init, "bson_iter_init"},
    {&bson.iter_next, "bson_iter_next"},
    {&bson.iter_key, "bson_iter_key"},
    {&bson.iter_key_len, "bson_iter_key_len"},
    {&bson.iter_utf8, "bson_iter_utf8"},
    {&bson.iter_type, "bson_iter_type"},
    {&bson.iter_double, "bson_iter_double"},
    {&bson.iter_date_time, "bson_iter_date_time"},
    {&bson.iter_int32, "bson_iter_int32"},
    {&bson.iter_int64, "bson_iter_int64"},
    {&bson.iter_recurse, "bson_iter_recurse"},
    {&bson.iter_oid, "bson_iter_oid"},
    {&bson.oid_to_string, "bson_oid_to_string"},
    {&bson.iter_bool, "bson_iter_bool"},
    {&bson.append_int32, "bson_append_int32"},
    {&bson.append_int64, "bson_append_int64"},
    {&bson.append_oid, "bson_append_oid"},
    {&bson.init, "bson_init"},
    {&bson.append_document, "bson_append_document"},
    {&bson.append_array, "bson_append_array"},
    {&bson.append_double, "bson_append_double"},
    {&bson.append_date_time, "bson_append_date_time"},
    {&bson.strfreev, "bson_strfreev"},
    {&bson.get_monotonic_time, "bson_get_monotonic_time"},
    {&bson.iter_value, "bson_iter_value"},
    {&bson.append_iter, "bson_append_iter"},
    {&bson.as_json, "bson_as_json"},
    {nullptr, nullptr},
};

// True between mongo_library_start and mongo_library_end. It makes repeated calls of either do
// nothing.
bool started = false;

// Indexed by libmongoc's level number, so the order must stay: 0 is ERROR, 2 is WARNING and 6 is
// TRACE.
const char* const log_level_names[] = {"ERROR", "CRITICAL", "WARNING", "MESSAGE", "INFO", "DEBUG", "TRACE"};

// Called by libmongoc with its own level, domain and text. The last parameter is the data pointer
// given at registration, which is null here and not used.
void log_to_standard_error(int level, const char* domain, const char* message, void*) {
  // A level outside 0 to 6 prints as "LOG" instead of indexing past the array. Null texts become
  // empty ones, because %s must not get a null pointer.
  const char* name = level >= 0 && level < 7 ? log_level_names[level] : "LOG";
  std::fprintf(stderr, "%s %s: %s\n", name, domain != nullptr ? domain : "", message != nullptr ? message : "");
}

// Covers the five tables together, so a load that stopped partway does not count as bound and the
// next mongo_bind_libraries tries again. A new table has to be added here as well as to the loads.
bool all_bound() {
  return lib_bindings_complete(mongoc_binding_table) && lib_bindings_complete(mongoc_log_binding_table) &&
         lib_bindings_complete(mongoc_release_binding_table) && lib_bindings_complete(bson_binding_table) &&
         lib_bindings_complete(bson_release_binding_table);
}

}  // namespace

// Splits a private copy of the text at the first ';', checks it, then loads the libmongoc tables
// from the left part and the libbson tables from the right part. For "a.so;b.so" the copy becomes
// "a.so" and "b.so".
void mongo_bind_libraries(const char* library) {
  // Once everything is bound the text is not even looked at, so a later call that names other
  // libraries keeps the first ones.
  if (all_bound()) return;
  // A copy is needed because the split writes a NUL over the ';', and the caller's text is const.
  char text[library_text_size];
  std::snprintf(text, sizeof text, "%s", library);
  char* split = std::strchr(text, ';');
  // This test has to come before the write through split, which would be null for a text without a
  // separator.
  if (split == nullptr) raise_eval_error(1170, "ダイナミック リンク ライブラリが指定されていません");
  *split = '\0';
  // Used only to see whether anything but spaces follows the separator: "a.so;  " is refused like
  // "a.so;".
  const char* bson_path = split + 1;
  while (*bson_path == ' ') ++bson_path;
  if (*bson_path == '\0') raise_eval_error(1170, "ダイナミック リンク ライブラリが指定されていません");
  // The same path is loaded once per table, since the tables are separate arrays and load_dll
  // takes one at a time.
  load_dll(text, mongoc_binding_table);
  load_dll(text, mongoc_log_binding_table);
  load_dll(text, mongoc_release_binding_table);
  load_dll(split + 1, bson_binding_table);
  load_dll(split + 1, bson_release_binding_table);
}

// Needs the slots bound, so mongo_bind_libraries must have succeeded first.
void mongo_library_start() {
  if (started) return;
  // Set before init, so that messages logged during the initialisation already go to standard
  // error and cannot mix into the reply stream.
  mongoc.log_set_handler(log_to_standard_error, nullptr);
  mongoc.init();
  started = true;
}

// Does nothing if the library was not started, in which case the cleanup slot may still be null.
// Clients, collections and cursors must be destroyed before this call, since they may not be used
// after the cleanup.
void mongo_library_end() {
  if (!started) return;
  mongoc.cleanup();
  // Turns a second call into a no-op, so the cleanup does not run twice.
  started = false;
}

}  // namespace zolk

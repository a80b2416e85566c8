// The libmongoc and libbson entry points the MongoDB driver calls, bound at
// run time from the two libraries the script names (neither is linked).
// The BSON types come from libbson's headers; the client types are opaque.
#pragma once

#include <bson/bson.h>

#include <cstdint>

namespace zolk {

// Declared but not defined, so the program can only pass pointers to these. Objects are made and
// released through the slots below, and sizeof or a copy by value does not compile.
struct mongoc_uri_t;
struct mongoc_client_t;
struct mongoc_database_t;
struct mongoc_collection_t;
struct mongoc_cursor_t;
struct mongoc_read_prefs_t;
struct mongoc_client_session_t;
struct mongoc_session_opt_t;
struct mongoc_transaction_opt_t;
struct mongoc_write_concern_t;
struct mongoc_read_concern_t;

// libmongoc's log levels (error .. trace) and handler.
using mongoc_log_func = void (*)(int level, const char* domain, const char* message, void* data);

// One pointer per libmongoc function, named without the mongoc_ prefix. The signatures are written
// by hand and nothing checks them against the library, so a wrong parameter list compiles and
// fails only at the call. A new slot also needs a row in a binding table of mongo_library.cpp, or
// it stays null.
struct mongoc_entry_points {
  void (*init)();
  // Makes a new handle at every call, which the caller has to destroy; the collection cache exists
  // to hold on to them. The strings are database, then collection.
  mongoc_collection_t* (*client_get_collection)(mongoc_client_t*, const char*, const char*);
  // The two documents are the filter and the options. A bad query still yields a cursor, and the
  // failure shows up later through cursor_error.
  mongoc_cursor_t* (*collection_find_with_opts)(mongoc_collection_t*, const bson_t*, const bson_t*,
                                                const mongoc_read_prefs_t*);
  void (*collection_destroy)(mongoc_collection_t*);
  void (*client_destroy)(mongoc_client_t*);
  void (*cleanup)();
  // The document it hands out belongs to the cursor and is good only until the next call on that
  // cursor, so values must be copied out before moving on.
  bool (*cursor_next)(mongoc_cursor_t*, const bson_t**);
  // False from cursor_next means either the end or a failure; this call tells them apart and is
  // true for a failure.
  bool (*cursor_error)(mongoc_cursor_t*, bson_error_t*);
  void (*cursor_destroy)(mongoc_cursor_t*);
  mongoc_client_t* (*client_new_from_uri)(const mongoc_uri_t*);
  void (*uri_destroy)(mongoc_uri_t*);
  bool (*client_set_error_api)(mongoc_client_t*, int32_t);
  // Null when the text is not a valid URI, with the reason in the error.
  mongoc_uri_t* (*uri_new_with_error)(const char*, bson_error_t*);
  // Gives -1 on failure, so the result must be tested before it is used as a count.
  int64_t (*collection_count_documents)(mongoc_collection_t*, const bson_t*, const bson_t*,
                                        const mongoc_read_prefs_t*, bson_t*, bson_error_t*);
  bool (*collection_insert_many)(mongoc_collection_t*, const bson_t**, size_t, const bson_t*, bson_t*,
                                 bson_error_t*);
  mongoc_transaction_opt_t* (*transaction_opts_new)();
  void (*transaction_opts_set_read_concern)(mongoc_transaction_opt_t*, const mongoc_read_concern_t*);
  void (*transaction_opts_set_write_concern)(mongoc_transaction_opt_t*, const mongoc_write_concern_t*);
  void (*transaction_opts_set_read_prefs)(mongoc_transaction_opt_t*, const mongoc_read_prefs_t*);
  void (*transaction_opts_destroy)(mongoc_transaction_opt_t*);
  // The number is the write timeout in milliseconds.
  void (*write_concern_set_wmajority)(mongoc_write_concern_t*, int32_t);
  mongoc_read_concern_t* (*read_concern_new)();
  bool (*read_concern_set_level)(mongoc_read_concern_t*, const char*);
  void (*read_concern_destroy)(mongoc_read_concern_t*);
  void (*write_concern_destroy)(mongoc_write_concern_t*);
  void (*client_session_destroy)(mongoc_client_session_t*);
  // Null on failure. The session belongs to its client and has to be destroyed before it.
  mongoc_client_session_t* (*client_start_session)(mongoc_client_t*, const mongoc_session_opt_t*,
                                                   bson_error_t*);
  // Filter, update, options, reply, error, in that order. The three documents have the same type,
  // so swapping them compiles.
  bool (*collection_update_one)(mongoc_collection_t*, const bson_t*, const bson_t*, const bson_t*, bson_t*,
                                bson_error_t*);
  bool (*collection_update_many)(mongoc_collection_t*, const bson_t*, const bson_t*, const bson_t*, bson_t*,
                                 bson_error_t*);
  bool (*collection_delete_one)(mongoc_collection_t*, const bson_t*, const bson_t*, bson_t*, bson_error_t*);
  bool (*collection_delete_many)(mongoc_collection_t*, const bson_t*, const bson_t*, bson_t*, bson_error_t*);
  bool (*collection_drop_with_opts)(mongoc_collection_t*, const bson_t*, bson_error_t*);
  mongoc_collection_t* (*database_get_collection)(mongoc_database_t*, const char*);
  const char* (*collection_get_name)(mongoc_collection_t*);
  // The strings are the new database and the new collection name. The bool says whether an
  // existing collection of that name is dropped first.
  bool (*collection_rename)(mongoc_collection_t*, const char*, const char*, bool, bson_error_t*);
  mongoc_database_t* (*client_get_database)(mongoc_client_t*, const char*);
  // A null-terminated array of strings, or null on failure; released with bson.strfreev.
  char** (*database_get_collection_names_with_opts)(mongoc_database_t*, const bson_t*, bson_error_t*);
  bool (*database_drop_with_opts)(mongoc_database_t*, const bson_t*, bson_error_t*);
  void (*database_destroy)(mongoc_database_t*);
  void (*session_opts_destroy)(mongoc_session_opt_t*);
  mongoc_session_opt_t* (*session_opts_new)();
  void (*session_opts_set_default_transaction_opts)(mongoc_session_opt_t*, const mongoc_transaction_opt_t*);
  // Adds the session's identification to an options document. Operations given that document then
  // run in the session.
  bool (*client_session_append)(const mongoc_client_session_t*, bson_t*, bson_error_t*);
  bool (*client_session_start_transaction)(mongoc_client_session_t*, const mongoc_transaction_opt_t*,
                                           bson_error_t*);
  bool (*client_session_abort_transaction)(mongoc_client_session_t*, bson_error_t*);
  // The reply is set up even on failure, so it has to be destroyed either way.
  bool (*client_session_commit_transaction)(mongoc_client_session_t*, bson_t*, bson_error_t*);
  // Looks for a label in a reply; mongo_commit_session uses it to decide whether to try again.
  bool (*error_has_label)(const bson_t*, const char*);
  // The new handle belongs to the caller, who can pass it on through mongo_collection_keep.
  mongoc_collection_t* (*database_create_collection)(mongoc_database_t*, const char*, const bson_t*,
                                                     bson_error_t*);
  bool (*collection_replace_one)(mongoc_collection_t*, const bson_t*, const bson_t*, const bson_t*, bson_t*,
                                 bson_error_t*);
  bool (*database_has_collection)(mongoc_database_t*, const char*, bson_error_t*);
  bool (*client_read_command_with_opts)(mongoc_client_t*, const char*, const bson_t*,
                                        const mongoc_read_prefs_t*, const bson_t*, bson_t*, bson_error_t*);
  bool (*client_write_command_with_opts)(mongoc_client_t*, const char*, const bson_t*, const bson_t*, bson_t*,
                                         bson_error_t*);
  mongoc_read_prefs_t* (*read_prefs_new)(int);
  mongoc_write_concern_t* (*write_concern_new)();
  // Writes the concern into a command or options document, under the field name the server
  // expects.
  bool (*write_concern_append)(mongoc_write_concern_t*, bson_t*);
  bool (*read_concern_append)(mongoc_read_concern_t*, bson_t*);
  void (*log_set_handler)(mongoc_log_func, void*);
  void (*read_prefs_destroy)(mongoc_read_prefs_t*);
};
extern mongoc_entry_points mongoc;

// The libbson counterpart, filled from the second library. It has to be the libbson that libmongoc
// itself uses, as documents pass between the two.
struct bson_entry_points {
  // The trailing underscore is there because new is a C++ keyword. The document is on the heap and
  // goes back through destroy.
  bson_t* (*new_)();
  // The ints are the lengths of the key and of the text, where -1 means up to the NUL. The append
  // functions return false when the document would grow too large.
  bool (*append_utf8)(bson_t*, const char*, int, const char*, int);
  void (*destroy)(bson_t*);
  bool (*iter_init)(bson_iter_t*, const bson_t*);
  // An iterator from iter_init stands before the first element, so this must succeed once before a
  // key or value is read.
  bool (*iter_next)(bson_iter_t*);
  const char* (*iter_key)(const bson_iter_t*);
  uint32_t (*iter_key_len)(const bson_iter_t*);
  // The text lies inside the document, so it must not be freed and does not outlive it. The length
  // goes to the second parameter.
  const char* (*iter_utf8)(const bson_iter_t*, uint32_t*);
  bson_type_t (*iter_type)(const bson_iter_t*);
  double (*iter_double)(const bson_iter_t*);
  // Milliseconds since 1970, in UTC.
  int64_t (*iter_date_time)(const bson_iter_t*);
  int32_t (*iter_int32)(const bson_iter_t*);
  int64_t (*iter_int64)(const bson_iter_t*);
  // Opens a second iterator on the embedded document or array under the first one, which keeps its
  // place.
  bool (*iter_recurse)(const bson_iter_t*, bson_iter_t*);
  const bson_oid_t* (*iter_oid)(const bson_iter_t*);
  // The buffer needs 25 bytes: 24 hex digits and the NUL.
  void (*oid_to_string)(const bson_oid_t*, char*);
  bool (*iter_bool)(const bson_iter_t*);
  bool (*append_int32)(bson_t*, const char*, int, int32_t);
  bool (*append_int64)(bson_t*, const char*, int, int64_t);
  bool (*append_oid)(bson_t*, const char*, int, const bson_oid_t*);
  // Sets up a bson_t the caller provides, typically on the stack, where new_ allocates one.
  void (*init)(bson_t*);
  bool (*append_document)(bson_t*, const char*, int, const bson_t*);
  bool (*append_array)(bson_t*, const char*, int, const bson_t*);
  bool (*append_double)(bson_t*, const char*, int, double);
  bool (*append_date_time)(bson_t*, const char*, int, int64_t);
  void (*strfreev)(char**);
  // Microseconds from a clock that does not jump with the time of day, so only differences between
  // two readings mean anything.
  int64_t (*get_monotonic_time)();
  const bson_value_t* (*iter_value)(bson_iter_t*);
  bool (*append_iter)(bson_t*, const char*, int, const bson_iter_t*);
  // The length goes to the second parameter if it is not null. The text is released with free
  // below.
  char* (*as_json)(const bson_t*, size_t*);
  void (*free)(void*);
};
extern bson_entry_points bson;

// Splits the library text "libmongoc path;libbson path" and binds both
// tables (and the log handler) unless all are bound already. EVAL 1170 for
// a text without ';' or with an empty path, before anything is loaded; then
// load_dll's 1170, 1175 and 1180.
void mongo_bind_libraries(const char* library);

// mongoc_init once per process run (libmongoc's log then goes to standard
// error), and mongoc_cleanup once after every handle is gone.
void mongo_library_start();
// Must come after the last mongo_handles_release and the destruction of the clients.
void mongo_library_end();

}  // namespace zolk

// The statement keywords: lookup by first letter, the handler table, and the
// parsers of the built-in statements.
#include "engine/keywords.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/opcodes.h"
#include "engine/parse_internal.h"
#include "engine/reducer.h"
#include "engine/statement_parser.h"
#include "engine/text.h"
#include "engine/tokenizer.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Recognises the keyword at the start of a statement and parses the built-in statements that look
// like calls. statement_keyword picks a lookup by first letter, moves the text past the word and
// gives an id, which is the keyword's position in both keyword_handlers and keyword_texts. The
// handler at that position gets the text, reads the bracketed arguments through read_arguments,
// checks their number and creates one node for the statement's opcode. The id literals, the word
// lists and the two tables must therefore agree in order.
constexpr uint32_t list_size = 256;

// Built-in statements read by parse_builtin_call: keyword (also the name of
// its opcode), fewest and most arguments (0 = no limit).
#define ZOLK_BUILTIN_CALLS(X)                                                              \
  X(record_map, 3, 3) X(record_hash, 2, 3) X(redis_command, 2, 3)                          \
  X(redis_aggregate, 3, 4) X(redis_keys, 2, 3) X(redis_get, 2, 3)                          \
  X(redis_execute, 4, 4) X(redis_delete, 2, 3) X(redis_lremove, 3, 3)                      \
  X(redis_linsert, 3, 3) X(openDb, 3, 3) X(closeDb, 1, 2)                                  \
  X(execute, 2, 3) X(select, 2, 2) X(selectHash, 2, 2)                                     \
  X(selectInto, 3, 0) X(selectToFront, 3, 3) X(selectHashToFront, 3, 3)                    \
  X(selectExists, 2, 2) X(sql_aggregate, 3, 4) X(mongo_find, 2, 3)                         \
  X(mongo_count, 2, 3) X(mongo_insert, 3, 4) X(mongo_update_one, 4, 5)                     \
  X(mongo_update_many, 4, 5) X(mongo_delete_one, 3, 4)                                     \
  X(mongo_delete_many, 3, 4) X(mongo_drop_collection, 2, 2)                                \
  X(mongo_transaction, 1, 3) X(mongo_rename_collection, 3, 3)                              \
  X(mongo_get_collection, 2, 2) X(mongo_collection_name, 2, 2)                             \
  X(mongo_use_db, 2, 2) X(mongo_current_db, 1, 1) X(mongo_drop_db, 2, 2)                   \
  X(mongo_collection_names, 1, 2) X(mongo_get_database, 2, 2)                              \
  X(mongo_rollback, 1, 1) X(mongo_commit, 1, 1) X(mongo_find_hash, 2, 3)                   \
  X(mongo_aggregate, 3, 4) X(mongo_create_collection, 2, 2)                                \
  X(mongo_exists_collection, 2, 2) X(mongoc_read_command, 2, 3)                            \
  X(mongoc_write_command, 2, 3)

// Both names are pasted from the keyword, so each entry in the list needs an opcode enumerator
// op_<keyword>, and the spelling must match it exactly.
#define ZOLK_BUILTIN_CALL_HANDLER(keyword, min, max)                                       \
  char* parse_##keyword(char* text, value_handle* out, char* start, uint32_t position) {   \
    return parse_builtin_call(text, out, op_##keyword, min, max, start, position);           \
  }
// X(closeDb, 1, 2) becomes parse_closeDb, which passes op_closeDb with the limits 1 and 2 to
// parse_builtin_call; closeDb with three arguments then raises 1210.
ZOLK_BUILTIN_CALLS(ZOLK_BUILTIN_CALL_HANDLER)
#undef ZOLK_BUILTIN_CALL_HANDLER

// One-argument built-ins read by parse_builtin_call1 (keyword and opcode name).
#define ZOLK_BUILTIN_CALLS1(X)                                                             \
  X(decodeURI) X(decodeURIComponent) X(eval) X(encodeURI)                                  \
  X(encodeURIComponent) X(parseFloat)

#define ZOLK_BUILTIN_CALL1_HANDLER(keyword)                                                \
  char* parse_##keyword(char* text, value_handle* out, char* start, uint32_t position) {   \
    return parse_builtin_call1(text, out, op_##keyword, start, position);                  \
  }
ZOLK_BUILTIN_CALLS1(ZOLK_BUILTIN_CALL1_HANDLER)
#undef ZOLK_BUILTIN_CALL1_HANDLER

// Word lists of fixed-width columns, one per first letter.
struct word_list {
  // Each word is padded with spaces to the column width. The words stand directly one after
  // another, so a single wrong pad shifts every column behind it.
  const char* words;
  // Must exceed longest_word, because a match needs at least one space after the word.
  int column_width;
  // Must be the length of the longest word in the list; a smaller number would make longer
  // keywords impossible to find.
  int longest_word;
  // The id of the first column; the others follow by one each, so the order of the words is the
  // order of the tables.
  int first_id;
};

// Covers ids 17 to 19. A fourth word here would get id 20, which belongs to "do", so adding one
// means renumbering the lists and tables behind it.
const word_list c_words = {
    "closeDb   "
    "const     "
    "continue  ",
    10, 8, 17};
// The order of decodeURI and decodeURIComponent does not matter: the space test after the word
// keeps the shorter from matching the longer.
const word_list d_words = {
    "do                  "
    "decodeURI           "
    "decodeURIComponent  ",
    20, 18, 20};
const word_list e_words = {
    "eval                "
    "execute             "
    "encodeURI           "
    "encodeURIComponent  ",
    20, 18, 23};
const word_list f_words = {
    "for       "
    "function  ",
    10, 8, 27};
// Holds the last ids, 43 to 67, so a word appended here takes id 68 without moving any other. The
// longest words have 23 letters in columns of 24, leaving just the one space a match needs; a
// longer word means widening every column.
const word_list m_words = {
    "mongo_find              "
    "mongo_count             "
    "mongo_insert            "
    "mongo_update_one        "
    "mongo_update_many       "
    "mongo_delete_one        "
    "mongo_delete_many       "
    "mongo_drop_collection   "
    "mongo_transaction       "
    "mongo_rename_collection "
    "mongo_get_collection    "
    "mongo_collection_name   "
    "mongo_use_db            "
    "mongo_current_db        "
    "mongo_drop_db           "
    "mongo_collection_names  "
    "mongo_get_database      "
    "mongo_rollback          "
    "mongo_commit            "
    "mongo_find_hash         "
    "mongo_aggregate         "
    "mongo_create_collection "
    "mongo_exists_collection "
    "mongoc_read_command     "
    "mongoc_write_command    ",
    24, 23, 43};
const word_list p_words = {
    "parseInt    "
    "parseFloat  ",
    12, 10, 40};
// Covers ids 3 to 13. "return" comes first because its handler stands at 3, ahead of the record
// and redis statements.
const word_list r_words = {
    "return            "
    "record_map        "
    "record_hash       "
    "redis_command     "
    "redis_aggregate   "
    "redis_keys        "
    "redis_get         "
    "redis_execute     "
    "redis_delete      "
    "redis_lremove     "
    "redis_linsert     ",
    18, 15, 3};
// Covers ids 29 to 37. Five other words begin with "select", and whole-word matching tells them
// apart.
const word_list s_words = {
    "select            "
    "selectHash        "
    "selectInto        "
    "selectToFront     "
    "selectHashToFront "
    "sendToFront       "
    "switch            "
    "selectExists      "
    "sql_aggregate     ",
    18, 17, 29};
const word_list t_words = {
    "throw   "
    "try     ",
    8, 5, 38};

// For keywords that are alone under their first letter, where a column search would gain nothing.
// A second word with that letter calls for a word_list instead.
struct single_keyword {
  const char* word;
  int id;
};

int single_keyword_find(char** text, const single_keyword& k) {
  // On a miss *text stays where it was; it moves past the word only on a match.
  if (!word_at(*text, k.word)) return -1;
  *text += std::strlen(k.word);
  return k.id;
}

int list_find(char** text, const word_list& list) {
  return keyword_table_find(text, list.words, list.column_width, list.longest_word, list.first_id);
}

// Indexed by keyword id, in the same order as keyword_handlers. Too few entries would still
// compile and leave null pointers at the end, so a new keyword needs its text here as well as its
// handler.
const char* const keyword_texts[keyword_count] = {
    "break", "if", "let", "return", "record_map", "record_hash", "redis_command",
    "redis_aggregate", "redis_keys", "redis_get", "redis_execute", "redis_delete",
    "redis_lremove", "redis_linsert", "var", "while", "openDb", "closeDb", "const", "continue",
    "do", "decodeURI", "decodeURIComponent", "eval", "execute", "encodeURI",
    "encodeURIComponent", "for", "function", "select", "selectHash", "selectInto",
    "selectToFront", "selectHashToFront", "sendToFront", "switch", "selectExists",
    "sql_aggregate", "throw", "try", "parseInt", "parseFloat", "alertToFront", "mongo_find",
    "mongo_count", "mongo_insert", "mongo_update_one", "mongo_update_many", "mongo_delete_one",
    "mongo_delete_many", "mongo_drop_collection", "mongo_transaction",
    "mongo_rename_collection", "mongo_get_collection", "mongo_collection_name", "mongo_use_db",
    "mongo_current_db", "mongo_drop_db", "mongo_collection_names", "mongo_get_database",
    "mongo_rollback", "mongo_commit", "mongo_find_hash", "mongo_aggregate",
    "mongo_create_collection", "mongo_exists_collection", "mongoc_read_command",
    "mongoc_write_command",
};

// The arguments between '(' and ')' at p, not held; null when no '(' stands
// there.
char* read_arguments(char* p, value_handle* items, uint32_t* n) {
  // Blanks between the keyword and its bracket are allowed.
  p = skip_blanks(p);
  // Returns before *n or items is written, so neither has a value after a null result.
  if (*p != '(') return nullptr;
  // list_size is the capacity of the items array, so every caller must pass one of at least that
  // many handles.
  return read_bracket_list(p + 1, '(', ')', items, list_size, n, 0);
}

}  // namespace

// The numbers beside the entries are the ids that the word lists and the single keywords give. An
// entry moved without its id would send a statement to another statement's parser.
const keyword_handler keyword_handlers[keyword_count] = {
    parse_break,                   // 0
    parse_if,                      // 1
    parse_let,                     // 2
    parse_return,                  // 3
    parse_record_map,              // 4
    parse_record_hash,             // 5
    parse_redis_command,           // 6
    parse_redis_aggregate,         // 7
    parse_redis_keys,              // 8
    parse_redis_get,               // 9
    parse_redis_execute,           // 10
    parse_redis_delete,            // 11
    parse_redis_lremove,           // 12
    parse_redis_linsert,           // 13
    parse_var,                     // 14
    parse_while,                   // 15
    parse_openDb,                  // 16
    parse_closeDb,                 // 17
    parse_const,                   // 18
    parse_continue,                // 19
    parse_do_while,                // 20
    parse_decodeURI,               // 21
    parse_decodeURIComponent,      // 22
    parse_eval,                    // 23
    parse_execute,                 // 24
    parse_encodeURI,               // 25
    parse_encodeURIComponent,      // 26
    parse_for,                     // 27
    parse_function,                // 28
    parse_select,                  // 29
    parse_selectHash,              // 30
    parse_selectInto,              // 31
    parse_selectToFront,           // 32
    parse_selectHashToFront,       // 33
    parse_sendToFront,             // 34
    parse_switch,                  // 35
    parse_selectExists,            // 36
    parse_sql_aggregate,           // 37
    parse_throw,                   // 38
    parse_try,                     // 39
    parse_parseInt,                // 40
    parse_parseFloat,              // 41
    parse_alertToFront,            // 42
    parse_mongo_find,              // 43
    parse_mongo_count,             // 44
    parse_mongo_insert,            // 45
    parse_mongo_update_one,        // 46
    parse_mongo_update_many,       // 47
    parse_mongo_delete_one,        // 48
    parse_mongo_delete_many,       // 49
    parse_mongo_drop_collection,   // 50
    parse_mongo_transaction,       // 51
    parse_mongo_rename_collection, // 52
    parse_mongo_get_collection,    // 53
    parse_mongo_collection_name,   // 54
    parse_mongo_use_db,            // 55
    parse_mongo_current_db,        // 56
    parse_mongo_drop_db,           // 57
    parse_mongo_collection_names,  // 58
    parse_mongo_get_database,      // 59
    parse_mongo_rollback,          // 60
    parse_mongo_commit,            // 61
    parse_mongo_find_hash,         // 62
    parse_mongo_aggregate,         // 63
    parse_mongo_create_collection, // 64
    parse_mongo_exists_collection, // 65
    parse_mongoc_read_command,     // 66
    parse_mongoc_write_command,    // 67
};

// Returns the keyword id and leaves *text just past the word, or returns -1 with *text unmoved
// when no keyword stands there. The first letter selects the only list that can hold the word, so
// at most one list is searched.
int statement_keyword(char** text) {
  switch (**text) {
    case 'a':
      // The number is the position in keyword_handlers; it is written out by hand here and in the
      // other single cases, so it has to change when the table does.
      return single_keyword_find(text, {"alertToFront", 42});
    case 'b':
      return single_keyword_find(text, {"break", 0});
    case 'i':
      return single_keyword_find(text, {"if", 1});
    case 'l':
      return single_keyword_find(text, {"let", 2});
    case 'o':
      return single_keyword_find(text, {"openDb", 16});
    case 'v':
      return single_keyword_find(text, {"var", 14});
    case 'w':
      return single_keyword_find(text, {"while", 15});
    case 'c':
      return list_find(text, c_words);
    case 'd':
      return list_find(text, d_words);
    case 'e':
      return list_find(text, e_words);
    case 'f':
      return list_find(text, f_words);
    case 'm':
      return list_find(text, m_words);
    case 'p':
      return list_find(text, p_words);
    case 'r':
      return list_find(text, r_words);
    case 's':
      return list_find(text, s_words);
    case 't':
      return list_find(text, t_words);
    // No keyword begins with any other letter, nor with a capital.
    default:
      return -1;
  }
}

// Finds the whole name at *text in a padded list. For "selectHash" in s_words the length is 10;
// column 0, "select", has a space at that place but fails the compare, and column 1 at offset 18
// matches, giving 29 + 18 / 18 = 30.
int keyword_table_find(char** text, const char* word_list, int column_width, int longest_word,
                       int first_id) {
  const char* word = *text;
  int length = 0;
  // A word longer than the longest keyword is told apart one byte past it.
  while (length <= longest_word && length < column_width && is_name_char(word[length])) ++length;
  // Length 0 means that no name starts here. Without this test it could not be told from a word,
  // and an overlong name would index beyond its column.
  if (length == 0 || length > longest_word) return -1;
  for (int offset = 0; word_list[offset] != '\0'; offset += column_width) {
    // The length test first: it turns most columns down without a compare.
    if (word_list[offset + length] == ' ' &&
        std::memcmp(word_list + offset, word, static_cast<size_t>(length)) == 0) {
      *text += length;
      // Offset is a multiple of the column width, so the division gives the column's number
      // exactly.
      return first_id + offset / column_width;
    }
  }
  return -1;
}

// Any id outside the table, including the -1 of a failed lookup, gives an empty string, never
// null.
const char* keyword_text(int keyword_id) {
  return keyword_id >= 0 && keyword_id < keyword_count ? keyword_texts[keyword_id] : "";
}

// Shared by the handlers made from ZOLK_BUILTIN_CALLS. It checks only the number of arguments, not
// their kinds, and puts them into the node in source order. statement_start serves the error
// message, so that the snippet begins at the statement and not at the bracket.
char* parse_builtin_call(char* text, value_handle* out, uint8_t opcode, uint32_t min_args,
                         uint32_t max_args, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = read_arguments(text, items, &n);
  // The null test must come first, since n is unset without a bracket. A max_args of 0 switches
  // the upper limit off: selectInto, listed with 3 and 0, takes three or more.
  if (p == nullptr || n < min_args || (max_args > 0 && n > max_args)) {
    raise_parse_error(1210, "ステートメント不正(引数の数) '%s'", text_snippet(statement_start, 120));
  }
  *out = node_create(opcode, static_cast<int32_t>(n), items, position);
  return p;
}

// Unlike parse_builtin_call it tells the two failures apart: 1215 for a missing bracket, 1220 for
// any number of arguments other than one.
char* parse_builtin_call1(char* text, value_handle* out, uint8_t opcode, char* statement_start,
                          uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = read_arguments(text, items, &n);
  if (p == nullptr) raise_parse_error(1215, "ステートメント不正 '%s'", text_snippet(statement_start, 120));
  if (n != 1) raise_parse_error(1220, "引数の個数不正 '%s'", text_snippet(statement_start, 100));
  *out = node_create(opcode, 1, items, position);
  return p;
}

// Has its own parser for the optional second argument. The node records how many arguments were
// given, so the forms with one and two stay distinct.
char* parse_parseInt(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = read_arguments(text, items, &n);
  if (p == nullptr || n > 2) {
    raise_parse_error(1225, "ステートメント不正 '%s'", text_snippet(statement_start, 120));
  }
  *out = node_create(op_parseInt, static_cast<int32_t>(n), items, position);
  return p;
}

// A single argument has to be a string or a plain name; with two arguments their kinds are not
// looked at here.
char* parse_sendToFront(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = read_arguments(text, items, &n);
  bool one_named = n == 1 && (kind_of(items[0]) == value_kind::string || is_plain_name(items[0]));
  if (p == nullptr || !(one_named || n == 2)) {
    raise_parse_error(1230, "ステートメント不正 '%s'", text_snippet(statement_start, 120));
  }
  *out = node_create(op_sendToFront, static_cast<int32_t>(n), items, position);
  return p;
}

// Takes exactly one argument of any kind. A missing bracket and a wrong number both raise 1235,
// where parse_builtin_call1 would use two codes.
char* parse_alertToFront(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = read_arguments(text, items, &n);
  if (p == nullptr || n != 1) {
    raise_parse_error(1235, "ステートメント不正 '%s'", text_snippet(statement_start, 120));
  }
  *out = node_create(op_alertToFront, 1, items, position);
  return p;
}

}  // namespace zolk

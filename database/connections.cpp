// The connection table, openDb, closeDb and the rollback at the end of the
// run.
#include "database/connections.h"

#include <cstdio>
#include <cstring>

#include "database/driver_dispatch.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

// Opens, closes and finally rolls back database connections, with connection_table as the one
// record of which are open. op_openDb checks its operands, turns the kind word into a db_kind,
// builds a Connection and enters it in the table only after the driver has connected. op_closeDb
// accepts only a Connection that is in the table and not busy, and leaves ending the transaction
// and the removal to close_database. close_all_rollback empties what is left, then runs the
// drivers' run_end hooks.
connection_table_state connection_table = {};

namespace {

constexpr uint32_t kind_word_width = 12;
constexpr uint32_t kind_word_size = 40;
constexpr uint32_t library_text_size = 512;

// The kind words in 12-byte columns, the first one blank; the byte before
// the text is a NUL, so that only whole words are found.
constexpr char db_kind_text[] =
    "\0"
    "            sqlserver   sqlsvr      oracle      orcl        db2         "
    "postgresql  pgsql       sqlite      mongo       mongodb     redis       ";
const char* const db_kind_words = db_kind_text + 1;
// Indexed by the column in db_kind_text, so the two change together: "pgsql" stands in column 7
// and gives 4, db_postgresql.
constexpr uint8_t column_kinds[] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7};

struct kind_form {
  uint8_t placeholder;
  uint8_t numbered;
};
// Indexed by db_kind, so the entries must keep the order of that enum.
constexpr kind_form kind_forms[] = {{'?', 0}, {'?', 0}, {':', 1}, {'?', 0},
                                    {'$', 1}, {'?', 0}, {'?', 0}, {'?', 0}};

[[noreturn]] void raise_kind_word() { raise_eval_error(1460, "データベース名不正"); }

const char* string_or_1460(value_handle v) {
  if (kind_of(v) != value_kind::string) raise_kind_word();
  uint32_t length;
  return string_text(v, &length);
}

// The db_kind of a kind word (A-Z compared in lower case, the word so
// written into lower), or 1460.
uint8_t kind_of_word(value_handle word, char* lower /* kind_word_size bytes */) {
  uint32_t length;
  const char* text = string_text(word, &length);
  uint32_t n = 0;
  for (; n < length && text[n] != '\0'; n++) {
    // 39 characters and the NUL fill the buffer; a longer word is refused.
    if (n == kind_word_size - 1) raise_kind_word();
    char ch = text[n];
    lower[n] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
  }
  lower[n] = '\0';
  const char* hit = std::strstr(db_kind_words, lower);
  // A hit needs a blank on both sides: "sql" is found inside "sqlserver" but is followed by 's'.
  // An empty word hits offset 0, where the byte before is the NUL.
  if (hit == nullptr || hit[-1] != ' ' || hit[n] != ' ') raise_kind_word();
  // "oracle" is hit at offset 36: 36 / 12 is column 3, which gives kind 2.
  return column_kinds[(hit - db_kind_words) / kind_word_width];
}

Connection* connection_create(uint8_t kind, value_handle* handle) {
  void* p;
  block_handle b = block_alloc(sizeof(Connection), &p);
  // Zeroing leaves the client handles null and busy at 0 before any driver sees the block.
  std::memset(p, 0, sizeof(Connection));
  auto* c = static_cast<Connection*>(p);
  c->header = header_of(0, value_kind::connection);
  c->kind = kind;
  c->placeholder = kind_forms[kind].placeholder;
  c->numbered = kind_forms[kind].numbered;
  *handle = make_handle(value_kind::connection, b);
  return c;
}

// Fills the first empty slot. A full table is left unchanged, so op_openDb compares the count with
// connection_slots beforehand.
void connection_table_add(Connection* c) {
  for (Connection*& slot : connection_table.slots) {
    if (slot == nullptr) {
      slot = c;
      ++connection_table.count;
      return;
    }
  }
}

// Whether a closeDb mode is a case-insensitive prefix of the word.
bool is_mode_prefix(const char* mode, uint32_t length, const char* word) {
  uint32_t i = 0;
  for (; i < length && word[i] != '\0'; i++)
    if ((mode[i] | 0x20) != word[i]) return false;
  // "COM" passes for "commit"; "commits" stops at i = 6 with length 7 and fails. An empty mode
  // passes for either word.
  return i == length;
}

}  // namespace

// Compares addresses only and reads nothing through c.
bool connection_is_open(const Connection* c) {
  for (const Connection* open : connection_table.slots)
    if (open == c) return true;
  return false;
}

Connection* open_connection(value_handle v) {
  if (kind_of(v) != value_kind::connection) return nullptr;
  auto* c = block_as<Connection>(v & 0xFFFFFF);
  return connection_is_open(c) ? c : nullptr;
}

void connection_table_remove(Connection* c) {
  for (Connection*& slot : connection_table.slots) {
    if (slot == c) {
      slot = nullptr;
      --connection_table.count;
      return;
    }
  }
}

void close_all_rollback() {
  for (Connection*& slot : connection_table.slots) {
    // The count reaches 0 with the last open Connection, so the remaining slots need no visit.
    if (connection_table.count <= 0) break;
    if (slot == nullptr) continue;
    if (driver_built(slot->kind)) db_drivers[slot->kind]->rollback(slot);
    slot = nullptr;
    --connection_table.count;
  }
  for (const db_driver* d : db_drivers)
    if (d != nullptr && d->run_end != nullptr) d->run_end();
}

namespace ops {

value_handle op_openDb(op_node* node) {
  value_handle library = eval_value(node_operand(node, 1));
  // Held because the library and connect texts are still read after the later operands have been
  // evaluated.
  value_hold library_hold(library);
  const char* library_text = string_or_1460(library);
  value_handle connect = eval_value(node_operand(node, 2));
  value_hold connect_hold(connect);
  const char* connect_text = string_or_1460(connect);
  value_handle word = eval_value(node_operand(node, 0));
  value_hold word_hold(word);
  string_or_1460(word);
  char lower[kind_word_size];
  uint8_t kind = kind_of_word(word, lower);
  value_handle handle;
  Connection* c = connection_create(kind, &handle);
  char library_copy[library_text_size];
  std::snprintf(library_copy, sizeof library_copy, "%s", library_text);
  if (connection_table.count >= connection_slots) raise_eval_error(3005, "接続するデータベースが多すぎます");
  // Kind 0 comes from column 0: " sqlserver" with one leading blank is hit at offset 11, and 11 /
  // 12 is 0.
  if (kind < db_sqlserver || kind > db_redis) raise_eval_error(3010, "データベースの指定不正");
  if (!driver_built(kind)) raise_eval_error(2000, "この命令は使用できません(%d %s)", kind, lower);
  connect_database(c, library_copy, connect_text);
  // A connect that raises never gets here, so the table lists only connected entries.
  connection_table_add(c);
  return handle;
}

value_handle op_closeDb(op_node* node) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* c = open_connection(first);
  if (c == nullptr || c->busy != 0) {
    value_discard(first);
    raise_eval_error(1365, "データベース切断の引数不正");
  }
  // Rollback is the default, for a missing mode as well as an empty one.
  uint32_t commit = 0;
  if (node_operand_count(node) == 2) {
    value_handle m = eval_value(node_operand(node, 1));
    value_hold mode_hold(m);
    if (kind_of(m) != value_kind::string) raise_eval_error(1370, "データベース切断時の操作(commit/rollback)不正");
    uint32_t length;
    const char* text = string_text(m, &length);
    if (!is_mode_prefix(text, length, "commit") && !is_mode_prefix(text, length, "rollback"))
      raise_eval_error(1375, "データベース切断時の操作(commit/rollback)不正");
    // Both words passed the prefix test above, so the first letter is enough to tell them apart.
    commit = length > 0 && (text[0] | 0x20) == 'c';
  }
  close_database(c, commit);
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

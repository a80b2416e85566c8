// The SQLite driver: connect, close, the execute forms and the selects.
#include "database/sqlite/sqlite_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/aggregate_engine.h"
#include "database/binds.h"
#include "database/connections.h"
#include "database/sql_compiler.h"
#include "database/sqlite/sqlite_library.h"
#include "engine/api.h"
#include "platform/os_path.h"

namespace zolk {

namespace {

// Runs SQL for a Connection through the function pointers in sqlite. Connecting binds the library,
// opens the file and begins a transaction, and the handle then lives in c->handles[0] until
// closing commits or rolls back. Apart from the plain exec, the execute and select forms take one
// path: prepare, bind placeholders, step, reset, finalize, with a statement_guard finalizing when
// an error leaves the path early. Result rows go out through a row_record and its callback, or
// through the row slots of an aggregate_state. Checked calls raise an EVAL error with a code for
// the failed step.
constexpr uint32_t sqlite_path_limit = 255;
constexpr uint32_t column_name_size = 512;
constexpr uint32_t message_size = 1024;

sqlite3* handle_of(const Connection* c) { return static_cast<sqlite3*>(c->handles[0]); }

// "Sqlite:<function>(<code>:<text>)" with the handle's error; SQLite's
// text is data, never a format.
[[noreturn]] void raise_sqlite(uint32_t code, const char* function, sqlite3* db) {
  // Code and text are read from the handle here, before unwinding lets a guard finalize or close
  // it.
  raise_eval_error(code, "Sqlite:%s(%d:%s)", function, sqlite.errcode(db), sqlite.errmsg(db));
}

// A statement or database handle, finalized or closed when the guard ends
// unless released (or finish()ed) before.
template <typename T>
class handle_guard {
 public:
  using close_fn = int (*)(T*);
  // Keeps the address of the table entry, not the function, so the entry is read when the handle
  // is closed.
  explicit handle_guard(close_fn const* close) : close_(close) {}
  ~handle_guard() {
    if (handle_ != nullptr) (*close_)(handle_);
  }
  handle_guard(const handle_guard&) = delete;
  handle_guard& operator=(const handle_guard&) = delete;

  T** out() { return &handle_; }
  T* get() const { return handle_; }
  T* release() {
    T* h = handle_;
    handle_ = nullptr;
    return h;
  }
  // release() empties the guard first, so the destructor does not close the handle again, even
  // when the caller raises on the returned code.
  int finish() { return (*close_)(release()); }

 private:
  close_fn const* close_;
  T* handle_ = nullptr;
};

struct statement_guard : handle_guard<sqlite3_stmt> {
  statement_guard() : handle_guard(&sqlite.finalize) {}
};

struct database_guard : handle_guard<sqlite3> {
  database_guard() : handle_guard(&sqlite.close) {}
};

void prepare(sqlite3* db, const sql_object& sql, statement_guard* statement, uint32_t code) {
  // length leaves out the terminator, so + 1 passes it too. With a null tail pointer, text after
  // the first statement is neither compiled nor reported.
  if (sqlite.prepare_v2(db, sql.text, static_cast<int>(sql.length + 1), statement->out(), nullptr) != sqlite_ok)
    raise_sqlite(code, "sqlite3_prepare_v2", db);
}

// Binds one value by position (from 0): the empty text binds NULL. The
// texts stay in their buffer until the statement is finalized.
void sqlite_bind_param(sqlite3* db, sqlite3_stmt* s, const bind_buffer& binds, uint32_t slot,
                       int position) {
  uint32_t length = binds.lengths[slot];
  if (length == 0) {
    // SQLite numbers parameters from 1, while position starts at 0.
    if (sqlite.bind_null(s, position + 1) != sqlite_ok) raise_sqlite(4410, "sqlite3_bind_null", db);
    return;
  }
  // The null destructor is SQLITE_STATIC: SQLite keeps the pointer without copying, so the buffer
  // must outlive the last step.
  if (sqlite.bind_text(s, position + 1, binds.value(slot), static_cast<int>(length), nullptr) != sqlite_ok)
    raise_sqlite(4415, "sqlite3_bind_text", db);
}

// Binds the placeholders of the categories wanted from the buffer, slot =
// r x stride + the placeholder's index within its category.
void bind_placeholders(sqlite3* db, sqlite3_stmt* s, const sql_object& sql, const bind_buffer& binds,
                       bool numbered, uint32_t base) {
  for (uint32_t i = 0; i < sql.placeholder_count; i++) {
    // i runs over all placeholders because SQLite counts them all. For categories A, N, A with
    // base 4, the numbered pass binds positions 0 and 2 from slots 4 and 5 and leaves position 1
    // to the other pass.
    if ((sql.category[i] == category_numbered) != numbered) continue;
    sqlite_bind_param(db, s, binds, base + sql.index_in_category[i], static_cast<int>(i));
  }
}

void step_done(sqlite3* db, sqlite3_stmt* s, uint32_t code) {
  int rc = sqlite.step(s);
  // A row result counts as a failure too, so a statement that yields rows raises here.
  if (rc != sqlite_ok && rc != sqlite_done) raise_sqlite(code, "sqlite3_step", db);
}

void reset(sqlite3* db, sqlite3_stmt* s, uint32_t code) {
  if (sqlite.reset(s) != sqlite_ok) raise_sqlite(code, "sqlite3_reset", db);
}

void finalize(sqlite3* db, statement_guard* statement, uint32_t code) {
  if (statement->finish() != sqlite_ok) raise_sqlite(code, "sqlite3_finalize", db);
}

uint8_t cell_type(int sqlite_type) {
  if (sqlite_type == sqlite_integer) return cell_integer;
  if (sqlite_type == sqlite_float) return cell_float;
  return cell_text;  // text, blob, NULL
}

// The current row into the record: NULL arrives as the empty text.
void put_row(sqlite3_stmt* s, row_record* r) {
  uint32_t at = 0;
  for (int32_t c = 0; c < r->column_count; c++) {
    // The type is read before column_text, since a conversion to text leaves the result of
    // column_type undefined.
    r->type[c] = cell_type(sqlite.column_type(s, c));
    const unsigned char* text = sqlite.column_text(s, c);
    // Asked for after column_text, so that it counts the bytes of the UTF-8 text just produced.
    int n = sqlite.column_bytes(s, c);
    if (n < 1 || text == nullptr) n = 0;
    uint32_t bytes = static_cast<uint32_t>(n);
    r->reserve(at, at + bytes + 4, bytes);
    r->offsets[c] = at;
    r->lengths[c] = n;
    if (bytes != 0) std::memcpy(r->text + at, text, bytes);
    r->text[at + bytes] = '\0';
    // The next cell starts two bytes past the text: "abc" at 0 has its NUL at 3, and the next cell
    // begins at 5. Offsets, unlike pointers, stay right if the buffer moves.
    at += bytes + 2;
  }
}

// The current row's cells into the aggregate's row slots (see
// sqlite_exec_select_aggregate).
void put_aggregate_row(sqlite3_stmt* s, aggregate_slot* row, int32_t columns) {
  for (int32_t c = 0; c < columns; c++) {
    aggregate_slot& slot = row[c];
    const unsigned char* text = sqlite.column_text(s, c);
    int n = sqlite.column_bytes(s, c);
    if (n < 1 || text == nullptr) {
      // Only the type is set; value and count keep what they held, so readers must test the type
      // first.
      slot.type = slot_null;
      continue;
    }
    auto chars = reinterpret_cast<const char*>(text);
    int type = sqlite.column_type(s, c);
    if (type == sqlite_integer) {
      long long v = std::strtoll(chars, nullptr, 10);
      // SQLite integers have 64 bits: 2147483647 stays an Integer, 2147483648 becomes a Float.
      if (v >= INT32_MIN && v <= INT32_MAX) {
        slot.type = slot_integer;
        slot.value.integer = static_cast<int32_t>(v);
      } else {
        slot.type = slot_float;
        slot.value.number = static_cast<double>(v);
      }
    } else if (type == sqlite_float) {
      slot.type = slot_float;
      slot.value.number = std::strtod(chars, nullptr);
    } else {
      slot.type = slot_text;
      // The pointer belongs to SQLite and lasts only until the statement is next stepped, reset or
      // finalized, so the row has to be taken over before then.
      slot.value.text = chars;
      slot.count = static_cast<uint32_t>(n);
    }
  }
}

// Each column's name (cut at 511 bytes) to the record, for modes 3 and 5.
void name_columns(sqlite3* db, sqlite3_stmt* s, row_record* r, select_mode mode, void* target) {
  for (int32_t c = 0; c < r->column_count; c++) {
    const char* name = sqlite.column_name(s, c);
    // SQLite returns a null name when it runs out of memory.
    if (name == nullptr)
      raise_eval_error(4577, "sqlite3 カラム名取得エラー(%d:%s)", sqlite.errcode(db), sqlite.errmsg(db));
    row_column_name(r, mode, target, c, name, column_name_size);
  }
}

// Binds the library when needed, opens the file and begins the transaction.
void sqlite_connect(Connection* c, const char* library, const char* path) {
  sqlite_bind_library(library);
  // Tested before the conversion, because system_path has room for 255 bytes and the NUL.
  if (std::strlen(path) > sqlite_path_limit)
    raise_eval_error(4385, "Sqlite:sqlite3_open(%d:path longer than 255 bytes)", sqlite_cantopen);
  char system_path[sqlite_path_limit + 1];
  os_path(path, system_path, sizeof system_path);
  database_guard db;
  // SQLite usually hands back a handle even when opening fails; the guard closes it once the
  // message has been read.
  if (sqlite.open(system_path, db.out()) != sqlite_ok) raise_sqlite(4385, "sqlite3_open", db.get());
  if (sqlite.exec(db.get(), "begin", nullptr, nullptr, nullptr) != sqlite_ok)
    raise_eval_error(4390, "Sqlite:sqlite3_exec(begin:%s)", sqlite.errmsg(db.get()));
  // Ownership passes to the Connection only after begin succeeded; until then the guard closes the
  // handle on a failure.
  c->handles[0] = db.release();
}

void sqlite_close_database(Connection* c, uint32_t commit) {
  sqlite3* db = handle_of(c);
  if (commit && sqlite.exec(db, "commit", nullptr, nullptr, nullptr) != sqlite_ok) {
    // The message is copied (cut at 1023 bytes) because the rollback may overwrite SQLite's text
    // and the close frees it.
    char message[message_size];
    std::snprintf(message, sizeof message, "%s", sqlite.errmsg(db));
    sqlite.exec(db, "rollback", nullptr, nullptr, nullptr);
    sqlite.close(db);
    // The handle is gone, so the Connection is cleared and leaves the table before the raise.
    c->handles[0] = nullptr;
    connection_table_remove(c);
    raise_eval_error(4395, "Sqlite:sqlite3_exec(commit:%s)", message);
  }
  if (!commit) sqlite.exec(db, "rollback", nullptr, nullptr, nullptr);
  // While statements are unfinalized sqlite3_close refuses and keeps the handle open, so the error
  // can still be read from it and handles[0] is cleared only on success.
  if (sqlite.close(db) != sqlite_ok) raise_sqlite(4405, "sqlite3_close", db);
  c->handles[0] = nullptr;
}

// The handle stays open for the process end.
void sqlite_rollback(Connection* c) { sqlite.exec(handle_of(c), "rollback", nullptr, nullptr, nullptr); }

int32_t sqlite_exec_sql_only(Connection* c, const sql_object& sql) {
  sqlite3* db = handle_of(c);
  // sqlite3_exec runs every statement in the text, while changes reports only the most recent
  // INSERT, UPDATE or DELETE.
  if (sqlite.exec(db, sql.text, nullptr, nullptr, nullptr) != sqlite_ok)
    raise_eval_error(4420, "Sqlite:sqlite3_exec(sql:%s)", sqlite.errmsg(db));
  return sqlite.changes(db);
}

int32_t sqlite_exec_sql_bind1(Connection* c, const sql_object& sql, const bind_buffer& vars) {
  sqlite3* db = handle_of(c);
  statement_guard statement;
  prepare(db, sql, &statement, 4425);
  bind_placeholders(db, statement.get(), sql, vars, false, 0);
  step_done(db, statement.get(), 4430);
  // The count belongs to the database handle, not the statement, so it is fetched before anything
  // else runs there.
  int32_t changes = sqlite.changes(db);
  reset(db, statement.get(), 4435);
  finalize(db, &statement, 4440);
  return changes;
}

int32_t sqlite_exec_sql_bind(Connection* c, const sql_object& sql, const bind_buffer& vars,
                             const bind_buffer& rows, int32_t row_count) {
  sqlite3* db = handle_of(c);
  statement_guard statement;
  prepare(db, sql, &statement, 4445);
  // sqlite3_reset keeps the bindings, so the variable and expression values are bound once and
  // serve every row; the loop rebinds only the numbered ones.
  if (sql.entry_count != 0) bind_placeholders(db, statement.get(), sql, vars, false, 0);
  int32_t changes = 0;
  // With no rows nothing is executed and the result is 0, yet the text was still prepared, so a
  // syntax error raises all the same.
  for (int32_t r = 0; r < row_count; r++) {
    // Rows lie one after another in the buffer: with a numbered_count of 2, row 3 starts at slot
    // 6.
    bind_placeholders(db, statement.get(), sql, rows, true, static_cast<uint32_t>(r) * sql.numbered_count);
    step_done(db, statement.get(), 4450);
    changes += sqlite.changes(db);
    reset(db, statement.get(), 4455);
  }
  finalize(db, &statement, 4460);
  return changes;
}

// Mode 1: target is the u32 number of targets; modes 2 to 5: the row
// callback's target (mode 3 a result_list).
int32_t sqlite_exec_select(Connection* c, const sql_object& sql, select_mode mode,
                           const bind_buffer& binds, row_record* record, void* target) {
  sqlite3* db = handle_of(c);
  statement_guard statement;
  prepare(db, sql, &statement, 4465);
  sqlite3_stmt* s = statement.get();
  bind_placeholders(db, s, sql, binds, false, 0);
  record->column_count = sqlite.column_count(s);
  // Tested before names or cells are stored, as both loops run up to column_count.
  if (record->column_count > column_limit) raise_eval_error(4470, "カラム数が多すぎます(MAX 256)");
  if (mode == select_mode::into && static_cast<uint32_t>(record->column_count) != *static_cast<uint32_t*>(target))
    raise_eval_error(4475, "引数とカラム数が不一致");
  if (mode == select_mode::hashes || mode == select_mode::front_hashes) name_columns(db, s, record, mode, target);
  int32_t rows = 0;
  while (sqlite.step(s) == sqlite_row) {
    // A second row raises before put_row, so the record still holds the first. No row at all is
    // not an error here: the caller sees 0.
    if (mode == select_mode::into && rows == 1) raise_eval_error(4480, "レコード数不正");
    put_row(s, record);
    ++rows;
    if (mode == select_mode::into) continue;
    // The callback gets the row's index from 0. A row that answers row_stop is still counted in
    // the result.
    int result = record->on_row(record, rows - 1, target);
    if (result == row_stop) break;
    if (result != 0) raise_eval_error(4485, "メモリ領域が確保できません");
  }
  // The loop ends on any result but a row, so a failed step ends it too; sqlite3_reset then
  // returns that step's error and it is raised here.
  reset(db, s, 4490);
  finalize(db, &statement, 4495);
  return rows;
}

// Each row's cells go to the state's row slots: an empty text or NULL as
// NULL, an INTEGER within 32 bits as an Integer (else a Float), a FLOAT as
// a Float, any other as its text in SQLite's row buffer.
void sqlite_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                                  const bind_buffer& binds) {
  sqlite3* db = handle_of(c);
  statement_guard statement;
  prepare(db, sql, &statement, 4465);
  sqlite3_stmt* s = statement.get();
  bind_placeholders(db, s, sql, binds, false, 0);
  int32_t columns = sqlite.column_count(s);
  // The setup needs the column count and comes before the first row() call, which supplies the
  // slots to fill.
  aggregate_setup(state, columns);
  while (sqlite.step(s) == sqlite_row) {
    put_aggregate_row(s, state->row(), columns);
    aggregate_add_row(state);
  }
  aggregate_build_rows(state);
  // As in sqlite_exec_select, an error that ended the stepping surfaces here, after the rows have
  // been built.
  reset(db, s, 4490);
  finalize(db, &statement, 4495);
}

}  // namespace

// The entries are positional and must follow the member order of db_driver; the last three have no
// function in this driver.
const db_driver sqlite_driver = {
    sqlite_connect,        sqlite_close_database, sqlite_rollback,    sqlite_exec_sql_only,
    sqlite_exec_sql_bind1, sqlite_exec_sql_bind,  sqlite_exec_select, sqlite_exec_select_aggregate,
    nullptr,               nullptr,               nullptr,
};

}  // namespace zolk

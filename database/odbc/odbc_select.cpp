// The selects and the aggregate on ODBC: the columns are bound once into one
// fetch buffer and the rows fetched one by one; each row's cells are
// finished (converted to UTF-8) into storage of their own, never back into
// the fetch buffer.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "database/aggregate_engine.h"
#include "database/binds.h"
#include "database/connections.h"
#include "database/odbc/odbc_binds.h"
#include "database/odbc/odbc_check.h"
#include "database/odbc/odbc_operations.h"
#include "database/odbc/odbc_text.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr SQLSMALLINT column_name_units = 256;
constexpr int32_t column_name_bytes = 260;
constexpr size_t fetch_storage = 4096;

struct bound_column {
  odbc_column map;
  size_t offset;
  SQLLEN indicator;
};

// The columns of one query and the buffer they are fetched into.
struct fetch_columns {
  std::vector<bound_column> columns;
  char storage[fetch_storage];
  std::unique_ptr<char[]> heap;
  char* buffer = storage;

  const char* cell(const bound_column& c) const { return buffer + c.offset; }
};

// Prepares, checks the parameter count, binds every placeholder and counts
// the result columns (3775, 3780, 3790, 3795).
SQLSMALLINT prepare_select(const odbc_statement& s, const sql_object& sql, const bind_buffer& binds,
                           odbc_parameters* p) {
  odbc_prepare(s, sql, 3780, 3790);
  odbc_bind_placeholders(s, sql, binds, p, false, 0);
  SQLSMALLINT count = 0;
  s.check(s.table().SQLNumResultCols(s.get(), &count), 3795, "SQLNumResultCols Failed");
  return count;
}

// Offsets in one buffer (each column's bytes + 8), SQLBindCol for each.
void bind_columns(const odbc_statement& s, fetch_columns* f) {
  size_t total = 4;
  for (bound_column& c : f->columns) {
    c.offset = total - 4;
    total += c.map.buffer + 8;
  }
  if (total > fetch_storage) {
    f->heap.reset(new char[total]);
    f->buffer = f->heap.get();
  }
  for (size_t i = 0; i < f->columns.size(); i++) {
    bound_column& c = f->columns[i];
    s.check(s.table().SQLBindCol(s.get(), static_cast<SQLUSMALLINT>(i + 1), c.map.wide ? sql_c_wchar : sql_c_char,
                                 f->buffer + c.offset, static_cast<SQLLEN>(c.map.buffer + 4), &c.indicator),
            3807, "SQLBindCol Failed");
  }
}

// A value that did not fit its buffer, or of a length the driver did not
// tell, raises 3680 rather than arriving cut.
void check_whole(const fetch_columns& f) {
  for (size_t i = 0; i < f.columns.size(); i++) {
    const bound_column& c = f.columns[i];
    size_t terminator = c.map.wide ? 2 : 1;
    if (c.indicator == sql_no_total ||
        (c.indicator >= 0 && static_cast<size_t>(c.indicator) + terminator > c.map.buffer + 4))
      raise_eval_error(3680, "SQLFetch(column %d truncated) Failed", static_cast<int32_t>(i + 1));
  }
}

// The row's cells into the record: NULL as length -1, UTF-16 text and
// narrow text in the ANSI code page as UTF-8, any other as fetched.
void put_row(const fetch_columns& f, row_record* r) {
  uint32_t at = 0;
  for (int32_t col = 0; col < r->column_count; col++) {
    const bound_column& c = f.columns[static_cast<size_t>(col)];
    const char* cell = f.cell(c);
    r->offsets[col] = at;
    if (c.indicator == sql_null_data) {
      r->reserve(at, at + 4, 0);
      r->text[at] = '\0';
      r->lengths[col] = -1;
      at += 2;
      continue;
    }
    uint32_t n = static_cast<uint32_t>(c.indicator);
    if (c.map.type == cell_text && c.map.wide) {
      uint32_t units = n / 2;
      r->reserve(at, at + units * 3 + 4, units * 3);
      n = static_cast<uint32_t>(wide_to_multi(reinterpret_cast<const char16_t*>(cell), static_cast<int32_t>(units),
                                              r->text + at, static_cast<int32_t>(units * 3)));
    } else {
      r->reserve(at, at + n * 3 + 4, n * 3);
      int32_t converted = c.map.type == cell_text
                              ? odbc_text_convert(cell, static_cast<int32_t>(n), r->text + at, static_cast<int32_t>(n * 3))
                              : 0;
      if (converted > 0) {
        n = static_cast<uint32_t>(converted);
      } else {
        std::memcpy(r->text + at, cell, n);
        r->text[at + n] = '\0';
      }
    }
    r->lengths[col] = static_cast<int32_t>(n);
    at += n + 2;
  }
}

// Each column's name, type and buffer; modes 3 and 5 hand the names over.
void describe_columns(const odbc_statement& s, fetch_columns* f, row_record* r, select_mode mode, void* target) {
  for (int32_t col = 0; col < r->column_count; col++) {
    SQLWCHAR name[column_name_units + 1] = {};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = s.table().SQLDescribeColW(s.get(), static_cast<SQLUSMALLINT>(col + 1), name, column_name_units,
                                             &name_length, &type, &size, &digits, &nullable);
    char text[column_name_bytes + 1];
    int32_t n = wide_to_multi(name, column_name_units, text, column_name_bytes);
    s.check(rc, 3805, "SQLDescribeCol Failed");
    if (mode == select_mode::hashes || mode == select_mode::front_hashes)
      row_column_name(r, mode, target, col, text, static_cast<uint32_t>(n) + 1);
    f->columns[static_cast<size_t>(col)] = {odbc_column_of(type, size, digits), 0, 0};
    r->type[col] = f->columns[static_cast<size_t>(col)].map.type;
    r->wide[col] = f->columns[static_cast<size_t>(col)].map.wide;
  }
}

// SQL_CLOSE, SQL_UNBIND and SQL_RESET_PARAMS, then the handle.
void finish_statement(odbc_statement* s) {
  const odbc_function_table& t = s->table();
  s->check(t.SQLFreeStmt(s->get(), sql_close), 3835, "SQLFreeStmt Failed");
  s->check(t.SQLFreeStmt(s->get(), sql_unbind), 3840, "SQLFreeStmt Failed");
  s->check(t.SQLFreeStmt(s->get(), sql_reset_params), 3845, "SQLFreeStmt Failed");
  s->free(3850);
}

// The aggregate's row: NULL, an Integer, a Float, or the text converted to
// UTF-8 in the row text (a narrow column always from the ANSI code page).
void put_aggregate_row(const fetch_columns& f, aggregate_slot* slots, std::vector<char>* row_text) {
  size_t need = 0;
  for (const bound_column& c : f.columns)
    if (c.indicator > 0 && c.map.type == cell_text) need += static_cast<size_t>(c.indicator) * 3 + 4;
  if (row_text->size() < need) row_text->resize(need);
  size_t at = 0;
  for (size_t i = 0; i < f.columns.size(); i++) {
    const bound_column& c = f.columns[i];
    aggregate_slot& slot = slots[i];
    const char* cell = f.cell(c);
    if (c.indicator == sql_null_data) {
      slot.type = slot_null;
    } else if (c.map.type == cell_integer) {
      slot.type = slot_integer;
      slot.value.integer = std::atoi(cell);
    } else if (c.map.type == cell_float) {
      slot.type = slot_float;
      slot.value.number = std::atof(cell);
    } else {
      int32_t n = static_cast<int32_t>(c.indicator);
      char* out = row_text->data() + at;
      int32_t capacity = n * 3;
      int32_t written = c.map.wide ? wide_to_multi(reinterpret_cast<const char16_t*>(cell), n / 2, out, capacity)
                                   : odbc_ansi_to_utf8(cell, n, out, capacity);
      slot.type = slot_text;
      slot.value.text = out;
      slot.count = static_cast<uint32_t>(written);
      at += static_cast<size_t>(written) + 4;
    }
  }
}

}  // namespace

// Mode 1: target is the u32 number of targets; modes 2 to 5: the row
// callback's target (mode 3 a result_list).
int32_t odbc_exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                         row_record* record, void* target) {
  odbc_statement s(c, 3775);
  odbc_parameters p(binds.wide_size > 0 ? binds.wide_size : 0);
  SQLSMALLINT columns = prepare_select(s, sql, binds, &p);
  if (columns > column_limit) raise_eval_error(3800, "カラム数が多すぎます(MAX 256)");
  record->column_count = columns;
  fetch_columns f;
  f.columns.resize(static_cast<size_t>(columns));
  describe_columns(s, &f, record, mode, target);
  bind_columns(s, &f);
  s.check(s.table().SQLExecute(s.get()), 3810, "SQLExecute Failed");
  int32_t rows = 0;
  SQLRETURN rc;
  bool stopped = false;
  while (!stopped && sql_succeeded(rc = s.table().SQLFetch(s.get()))) {
    if (mode == select_mode::into) {
      if (rows == 0 && static_cast<uint32_t>(columns) != *static_cast<uint32_t*>(target))
        raise_eval_error(3815, "引数とカラム数が不一致");
      if (rows == 1) raise_eval_error(3820, "レコード数不正");
    }
    check_whole(f);
    put_row(f, record);
    ++rows;
    if (mode == select_mode::into) continue;
    int result = record->on_row(record, rows - 1, target);
    if (result == row_stop) stopped = true;
    else if (result != 0) raise_eval_error(3825, "メモリ領域が確保できません");
  }
  if (!stopped && rc != sql_no_data) s.check(rc, 3830, "SQLFetch Failed");
  finish_statement(&s);
  return rows;
}

void odbc_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                                const bind_buffer& binds) {
  odbc_statement s(c, 3775);
  odbc_parameters p(binds.wide_size > 0 ? binds.wide_size : 0);
  SQLSMALLINT columns = prepare_select(s, sql, binds, &p);
  aggregate_setup(state, columns);
  fetch_columns f;
  f.columns.resize(static_cast<size_t>(columns));
  for (SQLSMALLINT col = 0; col < columns; col++) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    s.table().SQLDescribeColW(s.get(), static_cast<SQLUSMALLINT>(col + 1), nullptr, 0, nullptr, &type, &size,
                              &digits, &nullable);
    f.columns[static_cast<size_t>(col)] = {odbc_column_of(type, size, digits), 0, 0};
  }
  bind_columns(s, &f);
  s.check(s.table().SQLExecute(s.get()), 3810, "SQLExecute Failed");
  std::vector<char> row_text;
  SQLRETURN rc;
  while (sql_succeeded(rc = s.table().SQLFetch(s.get()))) {
    check_whole(f);
    put_aggregate_row(f, state->row(), &row_text);
    aggregate_add_row(state);
  }
  aggregate_build_rows(state);
  if (rc != sql_no_data) s.check(rc, 3830, "SQLFetch Failed");
  finish_statement(&s);
}

}  // namespace zolk

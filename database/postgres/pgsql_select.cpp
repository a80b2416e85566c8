// The selects and the aggregate on PostgreSQL: one prepared execution whose
// whole result libpq delivers; rows are read from it by index.
#include <cstdlib>
#include <cstring>

#include "database/aggregate_engine.h"
#include "database/binds.h"
#include "database/postgres/pgsql_operations.h"
#include "database/postgres/pgsql_statements.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr uint32_t column_name_size = 256;

// Prepares the select with varchar parameters and runs it (4160, 4162).
PGresult* run_select(PGconn* conn, const sql_object& sql, const bind_buffer& binds) {
  pg_parameters p;
  p.fill(sql, binds, false, 0);
  char name[statement_name_size];
  pgsql_statement_name(statement_use::select, name);
  pgsql_prepare(conn, name, sql, true, 4160, "PQprepare(insert temp parameter)");
  return pgsql_exec_prepared(conn, name, p);
}

void check_select_status(PGconn* conn, const pg_result& r) {
  int status = r.status();
  if (status != pg_command_ok && status != pg_tuples_ok) raise_pgsql(4162, "insert temp param ", conn);
}

// int4 an Integer, float4 a Float, any other type its text.
uint8_t cell_type(uint32_t type) {
  if (type == pg_type_int4) return cell_integer;
  if (type == pg_type_float4) return cell_float;
  return cell_text;
}

// Each column's name (cut at 255 bytes) to the record, for modes 3 and 5.
void name_columns(PGconn* conn, PGresult* res, row_record* r, select_mode mode, void* target) {
  for (int32_t c = 0; c < r->column_count; c++) {
    const char* name = pq.fname(res, c);
    if (name == nullptr) raise_eval_error(4175, "pgsql:PQfname(%s)", pq.errorMessage(conn));
    row_column_name(r, mode, target, c, name, column_name_size);
  }
}

// Row `row` of the result into the record: NULL as length -1 and an empty
// text.
void put_row(PGresult* res, int row, row_record* r) {
  uint32_t at = 0;
  for (int32_t c = 0; c < r->column_count; c++) {
    bool null = pq.getisnull(res, row, c) != 0;
    uint32_t n = null ? 0 : static_cast<uint32_t>(pq.getlength(res, row, c));
    r->reserve(at, at + n + 4, n);
    r->offsets[c] = at;
    r->lengths[c] = null ? -1 : static_cast<int32_t>(n);
    if (n != 0) std::memcpy(r->text + at, pq.getvalue(res, row, c), n);
    r->text[at + n] = '\0';
    at += n + 2;
  }
}

// Row `row`'s cells into the aggregate's row slots: NULL, an int4 read as
// an Integer, a float4 as a Float, any other as its text in the result.
void put_aggregate_row(PGresult* res, int row, aggregate_slot* slots, int32_t columns) {
  for (int32_t c = 0; c < columns; c++) {
    aggregate_slot& slot = slots[c];
    if (pq.getisnull(res, row, c) != 0) {
      slot.type = slot_null;
      continue;
    }
    const char* text = pq.getvalue(res, row, c);
    switch (cell_type(pq.ftype(res, c))) {
      case cell_integer:
        slot.type = slot_integer;
        slot.value.integer = std::atoi(text);
        break;
      case cell_float:
        slot.type = slot_float;
        slot.value.number = std::atof(text);
        break;
      default:
        slot.type = slot_text;
        slot.value.text = text;
        slot.count = static_cast<uint32_t>(pq.getlength(res, row, c));
    }
  }
}

}  // namespace

// Mode 1: target is the u32 number of targets; modes 2 to 5: the row
// callback's target (mode 3 a result_list).
int32_t pgsql_exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                          row_record* record, void* target) {
  PGconn* conn = pgsql_handle(c);
  pg_result r(run_select(conn, sql, binds));
  check_select_status(conn, r);
  PGresult* res = r.get();
  record->column_count = pq.nfields(res);
  if (record->column_count > column_limit) raise_eval_error(4165, "カラム数が多すぎます(MAX 256)");
  if (mode == select_mode::into && static_cast<uint32_t>(record->column_count) != *static_cast<uint32_t*>(target))
    raise_eval_error(4170, "引数とカラム数が不一致");
  if (mode == select_mode::hashes || mode == select_mode::front_hashes) name_columns(conn, res, record, mode, target);
  for (int32_t col = 0; col < record->column_count; col++) record->type[col] = cell_type(pq.ftype(res, col));
  int32_t rows = pq.ntuples(res);
  for (int32_t row = 0; row < rows; row++) {
    if (mode == select_mode::into && row == 1) raise_eval_error(4180, "レコード数不正");
    put_row(res, row, record);
    if (mode == select_mode::into) continue;
    int result = record->on_row(record, row, target);
    if (result == row_stop) return row + 1;
    if (result != 0) raise_eval_error(4185, "メモリ領域が確保できません");
  }
  return rows;
}

void pgsql_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                                 const bind_buffer& binds) {
  PGconn* conn = pgsql_handle(c);
  pg_result r(run_select(conn, sql, binds));
  check_select_status(conn, r);
  PGresult* res = r.get();
  int32_t columns = pq.nfields(res);
  aggregate_setup(state, columns);
  int32_t rows = pq.ntuples(res);
  for (int32_t row = 0; row < rows; row++) {
    put_aggregate_row(res, row, state->row(), columns);
    aggregate_add_row(state);
  }
  aggregate_build_rows(state);
}

}  // namespace zolk

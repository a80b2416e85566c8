// The OCI selects: the statement is described once, its columns defined as
// character data into one row buffer, and fetched row by row into it.
#include "database/oci/oci_select.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/aggregate_engine.h"
#include "database/binds.h"
#include "database/connections.h"
#include "database/oci/oci_calls.h"
#include "database/sql_compiler.h"
#include "engine/api.h"
#include "platform/code_page.h"

namespace zolk {

namespace {

constexpr uint32_t number_buffer = 30;
constexpr uint32_t buffer_gap = 4;
constexpr uint32_t column_name_size = 512;
constexpr int32_t aggregate_columns_max = 1024;
constexpr double whole_tolerance = 1e-7;

// The columns of one statement as defined.
struct oci_columns {
  int32_t count = 0;
  std::vector<uint8_t> type;        // exec_select's column type
  std::vector<uint8_t> aggregate;   // exec_select_aggregate's column type
  std::vector<uint32_t> size;       // buffer bytes
  std::vector<uint32_t> offset;
  std::vector<int16_t> indicator;
  std::vector<uint16_t> length;

  void add(uint8_t select_type, uint8_t aggregate_type, uint32_t bytes) {
    type.push_back(select_type);
    aggregate.push_back(aggregate_type);
    size.push_back(bytes);
    ++count;
  }
  // The row buffer's bytes: each buffer with its gap, then 4 more.
  size_t row_bytes() const {
    size_t total = buffer_gap;
    for (uint32_t s : size) total += s + buffer_gap + 2;
    return total;
  }
};

bool fetched(oci_status status) { return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO; }

void get_attribute(const Connection* c, void* param, void* value, uint32_t* size, uint32_t attribute) {
  oci_last_status = oci.attr_get(param, OCI_DTYPE_PARAM, value, size, attribute);
  oci_check(3325, "OCIAttrGet(exec_select)", c);
}

// The column's types and buffer by its client data type.
void map_column(const Connection* c, void* param, oci_columns* columns) {
  uint16_t data_type = 0;
  get_attribute(c, param, &data_type, nullptr, OCI_ATTR_DATA_TYPE);
  switch (data_type) {
    case 2:
      columns->add(cell_numeric, cell_float, number_buffer);
      return;
    case 4: case 21: case 22: case 100: case 101:
      columns->add(cell_float, cell_float, number_buffer);
      return;
    case 3: case 7: case 23: case 25: case 26: case 27: case 28: case 29: case 245: case 246:
      columns->add(cell_integer, cell_integer, number_buffer);
      return;
    default: {
      uint16_t data_size = 0;
      get_attribute(c, param, &data_size, nullptr, OCI_ATTR_DATA_SIZE);
      columns->add(cell_text, cell_text, static_cast<uint32_t>(data_size) + buffer_gap);
    }
  }
}

// Mode 3: the name's atom becomes the key of the column's pair; mode 5: the
// name's text goes to the column-text callback. Names are cut at 511 bytes.
void name_column(const Connection* c, void* param, int32_t column, row_record* r, select_mode mode,
                 void* target) {
  const char* name = nullptr;
  uint32_t length = 0;
  get_attribute(c, param, &name, &length, OCI_ATTR_NAME);
  char cut[column_name_size];
  size_t n = name == nullptr ? 0 : (length < column_name_size - 1 ? length : column_name_size - 1);
  if (n != 0) std::memcpy(cut, name, n);
  cut[n] = '\0';
  if (mode == select_mode::hashes)
    static_cast<result_list*>(target)->pairs[column].key = r->on_column_name(cut, static_cast<uint32_t>(n));
  else
    r->on_column_text(cut, static_cast<uint32_t>(n), target);
}

// Describes the columns from position 1 while a parameter exists, at most
// limit + 1 of them (one more shows that there are too many).
void describe(const Connection* c, OCIStmt* s, int32_t limit, oci_columns* columns, row_record* r,
              select_mode mode, void* target) {
  for (int32_t position = 1; position <= limit + 1; position++) {
    void* param = nullptr;
    if (!fetched(oci.param_get(s, OCI_HTYPE_STMT, oci_error_of(c), &param, static_cast<uint32_t>(position))))
      return;
    if (position > limit) {
      ++columns->count;
      return;
    }
    if (mode == select_mode::hashes || mode == select_mode::front_hashes)
      name_column(c, param, position - 1, r, mode, target);
    map_column(c, param, columns);
  }
}

// Defines every column into the row buffer.
void define_columns(const Connection* c, OCIStmt* s, char* row, oci_columns* columns) {
  columns->offset.resize(static_cast<size_t>(columns->count));
  columns->indicator.assign(static_cast<size_t>(columns->count), 0);
  columns->length.assign(static_cast<size_t>(columns->count), 0);
  uint32_t at = 0;
  for (int32_t i = 0; i < columns->count; i++) {
    columns->offset[i] = at;
    OCIDefine* define = nullptr;
    oci_last_status = oci.define_by_pos(s, &define, oci_error_of(c), static_cast<uint32_t>(i) + 1, row + at,
                                        static_cast<int32_t>(columns->size[i]), SQLT_CHR, &columns->indicator[i],
                                        &columns->length[i], OCI_DEFAULT);
    oci_check(3335, "OCIDefineByPos(prep_send_sql) Failed", c);
    at += columns->size[i] + buffer_gap + 2;
  }
}

// The cell's length, -1 for NULL; a value the client cut is refused.
int32_t cell_length(const oci_columns& columns, int32_t i) {
  int16_t indicator = columns.indicator[i];
  if (indicator == -1) return -1;
  if (indicator != 0) raise_eval_error(3235, "OCIStmtFetch2(column %d truncated)", i + 1);
  return columns.length[i];
}

void put_row(const oci_columns& columns, row_record* r) {
  for (int32_t i = 0; i < columns.count; i++) {
    int32_t length = cell_length(columns, i);
    r->lengths[i] = length;
    r->text[columns.offset[i] + static_cast<uint32_t>(length < 0 ? 0 : length)] = '\0';
  }
}

oci_status fetch_next(const Connection* c, OCIStmt* s) {
  oci_last_status = oci.stmt_fetch2(s, oci_error_of(c), 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
  return oci_last_status;
}

// Prepares the query with its text's NUL-terminated length, binds it and
// runs it with 0 iterations (describe only: a failing statement shows at
// its first row).
void start_query(const Connection* c, const sql_object& sql, const bind_buffer& binds, oci_statement* statement,
                 oci_indicators* indicators) {
  statement->prepare(sql.text, static_cast<uint32_t>(std::strlen(sql.text)), 3320, "0CIStmtPrepare(exec_select)");
  oci_bind_placeholders(c, statement->get(), sql, binds, false, 0, placeholder_limit, indicators);
  statement->execute(0);
}

// Whether the first execution gave a row (3340 for a failure).
bool first_row(const Connection* c, oci_statement* statement) {
  if (statement->execute(1) == OCI_NO_DATA) return false;
  oci_check(3340, "SQLExecute(prep_send_sql) Failed", c);
  return true;
}

// Converts a CP932 text to UTF-8 at the end of out.
void append_converted(const char* text, uint32_t length, std::vector<char16_t>* wide, std::vector<char>* out) {
  wide->resize(static_cast<size_t>(length) + 1);
  int32_t units = ansi_to_wide(text, length, wide->data(), static_cast<uint32_t>(wide->size()));
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(length) * 4 + 4);
  int32_t n = wide_to_multi(wide->data(), units, out->data() + at, static_cast<int32_t>(length * 4 + 4));
  out->resize(at + static_cast<size_t>(n < 0 ? 0 : n));
}

// The text cells converted for the row when the charset flag is set.
struct converted_row {
  std::vector<char> bytes;
  std::vector<char16_t> wide;
  std::vector<size_t> at;
};

void oci_aggregate_cell(const oci_columns& columns, int32_t i, const char* row, uint32_t charset,
                        converted_row* converted, aggregate_slot* slot) {
  int32_t length = cell_length(columns, i);
  if (length < 0) {
    slot->type = slot_null;
    return;
  }
  const char* text = row + columns.offset[i];
  switch (columns.aggregate[i]) {
    case cell_integer: {
      long long v = std::strtoll(text, nullptr, 10);
      if (v >= INT32_MIN && v <= INT32_MAX) {
        slot->type = slot_integer;
        slot->value.integer = static_cast<int32_t>(v);
      } else {
        slot->type = slot_float;
        slot->value.number = static_cast<double>(v);
      }
      return;
    }
    case cell_float:
      oci_number_cell(std::strtod(text, nullptr), slot);
      return;
    default:
      slot->type = slot_text;
      if (charset != 0) {
        converted->at[i] = converted->bytes.size();
        append_converted(text, static_cast<uint32_t>(length), &converted->wide, &converted->bytes);
        slot->count = static_cast<uint32_t>(converted->bytes.size() - converted->at[i]);
      } else {
        slot->value.text = text;
        slot->count = static_cast<uint32_t>(length);
      }
  }
}

// Each column's slot of the current row (each cell's text ended by a NUL
// in its buffer's gap); converted texts point into the row's conversion
// buffer once it is complete.
void put_aggregate_row(const oci_columns& columns, char* row, uint32_t charset, converted_row* converted,
                       aggregate_slot* slots) {
  converted->bytes.clear();
  for (int32_t i = 0; i < columns.count; i++) {
    row[columns.offset[i] + columns.length[i]] = '\0';
    oci_aggregate_cell(columns, i, row, charset, converted, &slots[i]);
  }
  if (charset == 0) return;
  for (int32_t i = 0; i < columns.count; i++)
    if (slots[i].type == slot_text) slots[i].value.text = converted->bytes.data() + converted->at[i];
}

}  // namespace

void oci_number_cell(double x, aggregate_slot* slot) {
  double whole = std::trunc(x);
  if (x == 0 || std::fabs(x - whole) < whole_tolerance) {
    if (whole >= INT32_MIN && whole <= INT32_MAX) {
      slot->type = slot_integer;
      slot->value.integer = static_cast<int32_t>(whole);
      return;
    }
  }
  slot->type = slot_float;
  slot->value.number = x;
}

// Mode 1: target is the u32 number of targets; modes 2 to 5: the row
// callback's target (mode 3 a result_list).
int32_t oci_exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                        row_record* record, void* target) {
  oci_statement statement(c, 3315, "0CIHandleAlloc:OCI_HTYPE_STMT(exec_select)");
  oci_indicators indicators;
  start_query(c, sql, binds, &statement, &indicators);
  oci_columns columns;
  describe(c, statement.get(), column_limit, &columns, record, mode, target);
  if (columns.count > column_limit) raise_eval_error(3330, "カラム数が多すぎます(MAX 256)");
  record->column_count = columns.count;
  for (int32_t i = 0; i < columns.count; i++) record->type[i] = columns.type[i];
  size_t bytes = columns.row_bytes();
  record->reserve(0, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes));
  define_columns(c, statement.get(), record->text, &columns);
  for (int32_t i = 0; i < columns.count; i++) record->offsets[i] = columns.offset[i];
  int32_t rows = 0;
  if (first_row(c, &statement)) {
    while (fetched(oci_last_status)) {
      if (mode == select_mode::into) {
        if (static_cast<uint32_t>(columns.count) != *static_cast<uint32_t*>(target))
          raise_eval_error(3345, "引数とカラム数が不一致");
        if (rows == 1) raise_eval_error(3350, "レコード数不正");
      }
      put_row(columns, record);
      ++rows;
      if (mode != select_mode::into) {
        int result = record->on_row(record, rows - 1, target);
        if (result == row_stop) break;
        if (result != 0) raise_eval_error(3355, "メモリ領域が確保できません");
      }
      fetch_next(c, statement.get());
    }
    if (oci_last_status != OCI_NO_DATA) oci_check(3360, "OCIStmtFetch2 Failed", c);
  }
  statement.free(3365, "OCIHandleFree Failed");
  return rows;
}

void oci_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                               const bind_buffer& binds) {
  oci_statement statement(c, 3315, "0CIHandleAlloc:OCI_HTYPE_STMT(exec_select)");
  oci_indicators indicators;
  start_query(c, sql, binds, &statement, &indicators);
  oci_columns columns;
  describe(c, statement.get(), aggregate_columns_max, &columns, nullptr, select_mode::rows, nullptr);
  if (columns.count > aggregate_columns_max) raise_eval_error(3333, "select のカラム数が1024を超えています");
  aggregate_setup(state, columns.count);
  std::vector<char> row(columns.row_bytes());
  define_columns(c, statement.get(), row.data(), &columns);
  converted_row converted;
  converted.at.resize(static_cast<size_t>(columns.count));
  if (first_row(c, &statement)) {
    while (fetched(oci_last_status)) {
      put_aggregate_row(columns, row.data(), c->charset, &converted, state->row());
      aggregate_add_row(state);
      fetch_next(c, statement.get());
    }
    aggregate_build_rows(state);
    if (oci_last_status != OCI_NO_DATA) oci_check(3360, "OCIStmtFetch2 Failed", c);
  }
  statement.free(3365, "OCIHandleFree Failed");
}

}  // namespace zolk

// The relational statements: execute, select, selectExists, selectHash and
// selectInto. Each compiles its SQL text anew, collects the binds once,
// calls the Connection's driver and turns the rows into values. A failure
// ends the statement and leaves the transaction open.
#pragma once

#include <cstdint>

#include "database/binds.h"
#include "database/row_record.h"
#include "database/sql_compiler.h"
#include "engine/value_cells.h"

namespace zolk {

struct Connection;

// Whether the kind's drivers count wide bind texts (the ODBC kinds).
bool counts_wide(const Connection* c);

// Evaluates the Connection (operand 0; not an open one: EVAL 1255), with
// `name` the name (operand 1, held once for the caller; not a String: 1260),
// and the SQL text (the next operand; not a String: 1265), and compiles the
// text under the select rule.
Connection* stmt_prepare_args(op_node* node, uint32_t rule, sql_object* sql, value_handle* name = nullptr);

// A select-family text has no bind rows for numbered placeholders: 1275.
void refuse_numbered(const sql_object& sql);

// The common start of the select statements: the text compiled for the
// Connection (refused with numbered placeholders), its binds collected.
// With `name` the name comes before the text (see stmt_prepare_args) and
// the binds wait for collect_binds: the front selects encode the name first.
struct select_statement {
  sql_object sql;
  Connection* connection;
  bind_buffer binds;

  explicit select_statement(op_node* node, value_handle* name = nullptr);
  void collect_binds();
  int32_t run(select_mode mode, row_record* record, void* target);
};

// A new Array (a temporary) of the values of the row's cells, each held
// once by it.
value_handle row_array(const row_record& r);

namespace ops {
value_handle op_execute(op_node* node);       // 166 execute(db, sql [, binds])
value_handle op_select(op_node* node);        // 162 select(db, sql)
value_handle op_selectExists(op_node* node);  // 168 selectExists(db, sql)
value_handle op_selectHash(op_node* node);    // 163 selectHash(db, sql)
value_handle op_selectInto(op_node* node);    // 181 selectInto(db, sql, target, ...)
}  // namespace ops

}  // namespace zolk

// The relational statements: execute, select, selectExists, selectHash and
// selectInto. Each compiles its SQL text anew, collects the binds once,
// calls the Connection's driver and turns the rows into values. A failure
// ends the statement and leaves the transaction open.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

namespace ops {
value_handle op_execute(op_node* node);       // 166 execute(db, sql [, binds])
value_handle op_select(op_node* node);        // 162 select(db, sql)
value_handle op_selectExists(op_node* node);  // 168 selectExists(db, sql)
value_handle op_selectHash(op_node* node);    // 163 selectHash(db, sql)
value_handle op_selectInto(op_node* node);    // 181 selectInto(db, sql, target, ...)
}  // namespace ops

}  // namespace zolk

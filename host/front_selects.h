// selectToFront and selectHashToFront: a query's result sent to the front
// end as one rows record, 'Z' (cells only) or 'Y' (the column names before
// the cells):
//
//   'Z' counted_number(columns) counted_number(rows) name-field cells...
//   'Y' counted_number(columns) counted_number(rows) name-field
//       one counted_field per column name, then the cells
//
// A cell is "10" for NULL or an empty text, chr('N' + n) and the text of an
// integer column, chr('a' + n) and the text of a float column, else the
// counted_field of the text. The record is printed after the query has
// ended, so a failing query prints nothing.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

namespace ops {
value_handle op_selectToFront(op_node* node);      // 164 selectToFront(db, name, sql)
value_handle op_selectHashToFront(op_node* node);  // 165 selectHashToFront(db, name, sql)
}  // namespace ops

}  // namespace zolk

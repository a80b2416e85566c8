// The statements that send to the front end.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

namespace ops {
// sendToFront(name, value) / sendToFront(variable): a variable record, or an
// Array's or Hash's own record; alertToFront(value): an alert record of a
// text, of an error value's code and message, or empty for undefined.
value_handle op_sendToFront(op_node* node);
value_handle op_alertToFront(op_node* node);
}  // namespace ops

}  // namespace zolk

// record_hash and record_map: a query's rows read into one Hash of
// code/value pairs, or a piece of script run once per row.
//
// record_map rewrites its statement text before parsing it: "%0" becomes
// the row's Array `_c__o__l__m_`, "%N" its cell `_c__o__l__m_[N-1]` (a '%'
// inside quotes stays). The Array lives in one local slot pushed for the
// time of the query. Every way out of the fetch finalizes the statement
// and pops the slot; a break, continue or return of the text ends the query
// and goes on to the construct it is for.
#pragma once

#include <cstdint>

#include "engine/text.h"
#include "engine/value_cells.h"

namespace zolk {

// Writes the rewritten text, NUL-terminated, 4 bytes into out; returns its
// start. *highest is the highest column number met (numbers of more than
// three digits read as 257, above every column count). EVAL 1290 for a '%'
// not followed by a digit.
char* record_map_template(const char* text, uint32_t length, text_buffer* out, int32_t* highest);

namespace ops {
value_handle op_record_hash(op_node* node);  // 193 record_hash(db, sql [, key columns])
value_handle op_record_map(op_node* node);   // 192 record_map(db, sql, statement text)
}  // namespace ops

}  // namespace zolk

// decodeURI, decodeURIComponent, encodeURI and encodeURIComponent: percent
// escapes of String texts.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

// The String operand with its escapes decoded, except those of bytes in
// `keep` and of byte 0; a '%' with fewer than two bytes after it ends the
// scan. The operand itself when nothing is decoded. EVAL 2340 for an operand
// that is no String, 1510 for a '%' not followed by two hexadecimal digits.
value_handle uri_decode(op_node* node, const char* keep);
// The String operand with every byte that is no ASCII letter or digit and
// not in `unreserved` written as '%' and two upper-case hexadecimal digits
// (each byte of a multi-byte character on its own). The operand itself when
// nothing is escaped. EVAL 2345 for an operand that is no String.
value_handle uri_encode(op_node* node, const char* unreserved);

namespace ops {
value_handle op_decodeURI(op_node* node);
value_handle op_decodeURIComponent(op_node* node);
value_handle op_encodeURI(op_node* node);
value_handle op_encodeURIComponent(op_node* node);
}  // namespace ops

}  // namespace zolk

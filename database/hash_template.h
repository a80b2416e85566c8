// The Hash template of a `mongo_hash_text` (an object literal whose %N
// placeholders read the bind row) and the local slot `_c__o__l__m_` that
// holds the row while the template is evaluated. A row reaches the
// template as a value, never spliced into its text.
#pragma once

#include <cstdint>

#include "engine/api.h"

namespace zolk {

// The Hash template of a text holding one object literal (its %N
// rewritten); *highest is the highest N. EVAL 6350 when something else is
// around the literal; a malformed literal is the parser's PARSE error.
value_handle mongo_hash_template(value_handle text, int32_t* highest);

// The value (a temporary) of the object or array literal that starts the
// text after blanks and line feeds (counted into the parser's line number);
// false when something else starts it, *other then pointing there. A
// malformed literal is the parser's error.
bool mongo_literal_value(char* text, value_handle* out, char** other);

// A new Hash of the template's members evaluated with the current row.
value_handle hash_template_eval(value_handle hash_template);

// The local slot `_c__o__l__m_` of the current bind row, pushed for the
// scope's lifetime; every way out pops it.
class mongo_row_slot {
 public:
  mongo_row_slot();
  ~mongo_row_slot();
  mongo_row_slot(const mongo_row_slot&) = delete;
  mongo_row_slot& operator=(const mongo_row_slot&) = delete;
  void set(value_handle row);

 private:
  uint32_t saved_top_;
  uint32_t saved_depth_;
  uint32_t slot_;
};

}  // namespace zolk

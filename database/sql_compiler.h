// The SQL compiler: checks a statement's first word, finds its placeholders
// and writes the text the driver receives (blanks squeezed, placeholders
// replaced by the Connection's placeholder character), UTF-16 for the ODBC
// kinds.
//
// Placeholders follow SQL's own quote rules: '...' and "..." end at the
// next same quote (a doubled quote closes and reopens; a backslash escapes
// nothing), backtick runs are quoted too, and nothing inside a "--" or
// "/* */" comment is a placeholder or opens a quote. A ':' right after a
// backslash is none either (the backslash stays). Inside ":{...}" the script
// rules hold.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

struct Connection;

constexpr uint32_t placeholder_limit = 255;
constexpr uint32_t sql_name_limit = 200;
constexpr uint32_t sql_text_storage = 4096;

// Categories of placeholders and entries.
constexpr uint8_t category_numbered = 'A';
constexpr uint8_t category_variable = 'N';
constexpr uint8_t category_expression = 'E';

// Select rules of sql_compile.
constexpr uint32_t rule_not_select = 0;  // execute
constexpr uint32_t rule_select = 1;      // the select family

// One compiled statement text; it lives for one execution and holds the
// expression nodes of its ":{...}" placeholders.
struct sql_object {
  uint8_t placeholder_count = 0;
  uint8_t entry_count = 0;     // variable and expression entries
  uint8_t numbered_count = 0;
  uint8_t category[256];       // of each placeholder in text order
  uint8_t entry_category[256];
  uint8_t index_in_category[256];
  uint8_t bind_number[256];    // of each numbered placeholder
  uint32_t length = 0;         // driver text bytes, without its 16-bit zero
  uint32_t capacity = 0;
  char* text = nullptr;        // the driver text
  uint32_t entries[256];       // name atom ('N') or group node ('E')
  bool heap = false;
  alignas(4) char storage[sql_text_storage];

  sql_object() = default;
  ~sql_object();
  sql_object(const sql_object&) = delete;
  sql_object& operator=(const sql_object&) = delete;
};

// Compiles text (its bytes up to length) for the Connection into out.
// EVAL 1350 for a first word against the rule, a malformed placeholder or a
// 256th one; PARSE 1005, 1130, 1135 as the script parser raises them.
void sql_compile(sql_object* out, const char* text, uint32_t length, uint32_t select_rule,
                 const Connection& connection);

// Appends a text segment to the driver text at offset: every run of TAB, LF,
// CR and blank becomes one blank, except that a run holding a line end that
// ends an unquoted "--" comment becomes one LF. UTF-16 for kinds 1 and 3.
// Returns the new offset in bytes.
uint32_t squeeze_blanks(char* out, uint32_t capacity, const char* text, uint32_t length,
                        uint32_t offset, uint8_t kind);

}  // namespace zolk

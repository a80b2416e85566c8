// Binding parameters on ODBC.
#include "database/odbc/odbc_binds.h"

#include <algorithm>
#include <cstring>

#include "database/binds.h"
#include "database/odbc/odbc_check.h"
#include "database/odbc/odbc_text.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

namespace {

// The six character types of the column mapping.
bool is_character_type(SQLSMALLINT type) {
  // The answer steers odbc_bind_param twice: an empty value goes as an empty text or as NULL, and
  // a 'W' value goes as UTF-16 or as bytes.
  return type == 1 || type == 12 || type == -1 || type == -8 || type == -9 || type == -10;
}

// Offsets in the conversion buffer stay even, so UTF-16 texts are aligned.
size_t even(size_t n) { return (n + 1) & ~static_cast<size_t>(1); }

}  // namespace

odbc_parameters::odbc_parameters(int64_t wide_bytes) {
  // Sized once, before the first bind: SQLBindParameter keeps addresses into this vector until the
  // execution, and growing it later would move them. For example, 100 wide bytes give 120 / 2 + 1
  // = 61 units, or 122 bytes.
  if (wide_bytes > 0) conversion.resize(static_cast<size_t>(wide_bytes + 20) / 2 + 1);
}

void odbc_bind_param(const odbc_statement& s, const bind_buffer& b, odbc_parameters* p, uint32_t slot,
                     int32_t position) {
  const odbc_function_table& t = s.table();
  // ODBC reads the indicator and the value at SQLExecute, not at the bind, so both p and b must
  // stay alive and in place until the statement has run.
  SQLLEN* indicator = &p->indicators[position];
  *indicator = sql_nts;
  const char* value = b.value(slot);
  uint32_t length = b.lengths[slot];
  SQLUSMALLINT number = static_cast<SQLUSMALLINT>(position + 1);
  parameter_description& d = p->descriptions[position];
  if (!d.described) {
    SQLSMALLINT nullable = 0;
    s.check(t.SQLDescribeParam(s.get(), number, &d.type, &d.size, &d.digits, &nullable), 3625,
            "SQLDescribeParam Failed");
    d.described = true;
  }
  SQLSMALLINT type = d.type;
  SQLULEN size = d.size;
  SQLSMALLINT digits = d.digits;
  bool text = is_character_type(type);
  // An empty value becomes NULL for a number or date column, while a character column keeps
  // SQL_NTS and gets an empty text.
  if (!text && length == 0) *indicator = sql_null_data;
  if (length != 0 && b.flags[slot] == 'W') {
    char* room = reinterpret_cast<char*>(p->conversion.data()) + p->offset;
    size_t left = p->conversion.size() * 2 - p->offset;
    if (text) {
      int32_t capacity = static_cast<int32_t>(std::min<size_t>(length + 8, left / 2));
      char16_t* wide = reinterpret_cast<char16_t*>(room);
      int32_t units = odbc_utf8_to_wide(value, static_cast<int32_t>(length), wide, capacity);
      SQLLEN bytes = units * 2 + 4;
      s.check(t.SQLBindParameter(s.get(), number, sql_param_input, sql_c_wchar, type, size, digits, wide, bytes,
                                 indicator),
              3630, "SQLBindParameter Failed");
      // Moves past this value so that the next one does not overwrite it before the execution.
      // With 3 units, bytes is 10 and the offset grows by 10.
      p->offset += even(static_cast<size_t>(bytes));
      return;
    }
    size_t copied = std::min<size_t>(length, left > 0 ? left - 1 : 0);
    std::memcpy(room, value, copied);
    room[copied] = '\0';
    s.check(t.SQLBindParameter(s.get(), number, sql_param_input, sql_c_char, type, size, digits, room,
                               static_cast<SQLLEN>(copied + 4), indicator),
            3635, "SQLBindParameter Failed");
    // The rounding matters here because a byte text can have an odd length: 5 bytes copied advance
    // the offset by even(9) = 10.
    p->offset += even(copied + 4);
    return;
  }
  // The driver reads the bind buffer itself, with no copy. The const_cast only satisfies ODBC's
  // signature, since the parameter is input only.
  s.check(t.SQLBindParameter(s.get(), number, sql_param_input, sql_c_char, type, size, digits,
                             const_cast<char*>(value), static_cast<SQLLEN>(length + 2), indicator),
          3640, "SQLBindParameter Failed");
}

void odbc_prepare(const odbc_statement& s, const sql_object& sql, uint32_t prepare_code, uint32_t count_code) {
  const odbc_function_table& t = s.table();
  s.check(t.SQLPrepareW(s.get(), reinterpret_cast<const SQLWCHAR*>(sql.text), sql_nts), prepare_code,
          "SQLPrepareW Failed");
  SQLSMALLINT count = 0;
  t.SQLNumParams(s.get(), &count);
  if (count != sql.placeholder_count) raise_eval_error(count_code, "バインドの数と値が不一致");
}

void odbc_bind_placeholders(const odbc_statement& s, const sql_object& sql, const bind_buffer& b,
                            odbc_parameters* p, bool numbered, uint32_t base) {
  for (int32_t i = 0; i < sql.placeholder_count; i++) {
    // Position i counts the placeholders of both categories, while the slot counts within one. In
    // row 2 of a text with 3 numbered placeholders the base is 6, so index 1 reads slot 7.
    if ((sql.category[i] == category_numbered) != numbered) continue;
    odbc_bind_param(s, b, p, base + sql.index_in_category[i], i);
  }
}

}  // namespace zolk

// Parsers of the control statements: if, while, do, for, try, throw, break,
// continue, return and switch.
#include <cstring>

#include "engine/declarations.h"
#include "engine/errors.h"
#include "engine/opcodes.h"
#include "engine/parse_internal.h"
#include "engine/reducer.h"
#include "engine/statement_parser.h"
#include "engine/text.h"
#include "engine/tokenizer.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Turns the text of control statements into op nodes whose operand order is the one the statement
// handlers in control_flow.cpp read by index. Each parser gets the text after its keyword, reads
// the parts with the expression, statement and block parsers, writes the node to *out and returns
// where reading goes on. The text is edited in place: a closing bracket or separator becomes a NUL
// so that an inner parser stops there, and the character is put back before a following body is
// read. Malformed input is reported by raising a parse error.
constexpr uint32_t list_size = 256;
// The three lists of a for head share one array: at most 254 items in all.
constexpr uint32_t for_item_limit = 254;

// '(' condition ')' at p: the text after ')', or null when the brackets or
// exactly one expression are missing.
char* read_condition(char* p, value_handle* condition) {
  if (*p != '(') return nullptr;
  char* close = const_cast<char*>(find_closing(p + 1, ')', '('));
  if (close == nullptr) return nullptr;
  *close = '\0';
  value_handle items[list_size];
  uint32_t n;
  char* rest = parse_expression_list(p + 1, items, list_size, &n, 0);
  // Both tests are needed: the count refuses an empty or longer list, and the NUL test refuses
  // text left over before the bracket. The bracket is put back before either outcome is returned,
  // so a caller's error excerpt shows it.
  bool sound = n == 1 && *rest == '\0';
  *close = ')';
  if (!sound) return nullptr;
  *condition = items[0];
  return close + 1;
}

// The first ';' not preceded by an odd number of backslashes (quotes are not
// considered).
char* first_unescaped_semicolon(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p != ';') continue;
    int backslashes = 0;
    // With one backslash before it the semicolon is skipped; with two, the backslashes pair up and
    // the semicolon counts. The scan back stops at the start of text, so it never reads the
    // opening bracket or anything before it.
    for (char* b = p - 1; b >= text && *b == '\\'; --b) ++backslashes;
    if ((backslashes & 1) == 0) return p;
  }
  return nullptr;
}

// Copies n handles into a block of n * 4 bytes, so the caller's array may go out of scope
// afterwards. With n of 0 a block is still allocated and its handle returned.
block_handle handle_block_create(const value_handle* items, uint32_t n) {
  void* p;
  block_handle b = block_alloc(static_cast<int32_t>(n * 4), &p);
  if (n != 0) std::memcpy(p, items, n * 4);
  return b;
}

// The head's ')' is put back first, so that the excerpt shows the whole head.
[[noreturn]] void raise_bad_for(const char* after_keyword, char* close = nullptr) {
  if (close != nullptr) *close = ')';
  raise_parse_error(1090, "ステートメント不正 'for %s'", text_snippet(after_keyword, 120));
}

// for (init; condition; step) body. head is the text inside the brackets,
// with ')' replaced by a NUL; semicolon is its first ';'.
char* parse_classic_for(char* text, char* head, char* semicolon, char* close,
                        uint32_t position, value_handle* out) {
  value_handle items[list_size];
  uint32_t n_init;
  uint32_t n_condition;
  uint32_t n_step;
  *semicolon = '\0';
  char* rest = parse_expression_list(head, items, for_item_limit + 1, &n_init, 1);
  bool init_read = *rest == '\0';
  *semicolon = ';';
  if (!init_read) raise_bad_for(text, close);
  // Each list is stored right behind the previous one and its capacity shrinks by what is already
  // used. With two init items the condition goes to index 2 with room for 253, and the steps to
  // index 3 with room for 252, so no list can run past the 256 entries.
  rest = parse_expression_list(semicolon + 1, items + n_init, for_item_limit + 1 - n_init,
                               &n_condition, 1);
  // Exactly one item is required because stmt_for finds the condition at the index equal to the
  // init count and the steps right behind it.
  if (n_condition != 1) raise_bad_for(text, close);
  uint32_t used = n_init + n_condition;
  rest = parse_expression_list(rest, items + used, for_item_limit + 1 - used, &n_step, 1);
  if (*rest != '\0') raise_bad_for(text, close);
  *close = ')';
  value_handle body;
  char* p = parse_statement(close + 1, &body);
  // The init count goes in the upper 16 bits and the step count in the lower 16. Two inits and two
  // steps give five items and 0x20002; stmt_for then runs items 0 and 1 once, tests item 2 and
  // runs items 3 and 4 after each round.
  value_handle operands[3] = {handle_block_create(items, used + n_step), n_init << 16 | n_step,
                              body};
  *out = node_create(op_for_, 3, operands, position);
  return p;
}

// for ([var|let|const] name of|in iterable) body.
char* parse_for_each(char* text, char* head, char* close, uint32_t position, value_handle* out) {
  char* p = skip_blanks(head);
  // The values match decl_const (1) and decl_var (2) in control_flow.cpp. A let and a bare name
  // both leave 0, for which for_each pushes a new local slot that ends with the loop.
  uint32_t kind = 0;
  if (word_at(p, "var")) {
    kind = 2;
    p = skip_blanks(p + 3);
  } else if (word_at(p, "const")) {
    kind = 1;
    p = skip_blanks(p + 5);
  } else if (word_at(p, "let")) {
    p = skip_blanks(p + 3);
  }
  if (!is_name_start(*p)) raise_bad_for(text, close);
  name_atom name;
  p = skip_blanks(parse_name_atom(p, &name));
  // for_each creates no slot for a var variable: it looks for an existing one and raises an error
  // when there is none. The name is therefore declared here, while parsing.
  if (kind == 2) declare_var_name(name);
  uint8_t opcode;
  if (word_at(p, "of")) {
    opcode = op_for_of;
  } else if (word_at(p, "in")) {
    opcode = op_for_in;
  } else {
    raise_bad_for(text, close);
  }
  value_handle items[list_size];
  uint32_t n;
  // Both of and in are two letters long, so p + 2 is the start of the collection expression for
  // either.
  char* rest = parse_expression_list(p + 2, items, list_size, &n, 0);
  if (n != 1 || *rest != '\0') raise_bad_for(text, close);
  *close = ')';
  value_handle body;
  p = parse_statement(close + 1, &body);
  value_handle operands[4] = {name, items[0], body, kind};
  *out = node_create(opcode, 4, operands, position);
  return p;
}

// Joins the word try, the part already read and the part that failed. With " ... " and "catch" the
// message reads 'try ... catch' followed by up to 120 characters of the text at the failure.
[[noreturn]] void raise_bad_try(const char* done, const char* part, const char* at) {
  raise_parse_error(1095, "ステートメント不正 in '%s%s%s %s'", "try", done, part,
                    text_snippet(at, 120));
}

// Builds the record that stmt_try reaches through operand 1. The record takes its own reference on
// the catch block with value_retain. When the first allocation yields handle 0, that block stays
// allocated, so the second one gets another handle.
block_handle catch_record_create(name_atom name, value_handle block) {
  void* p;
  block_handle b = block_alloc(static_cast<int32_t>(sizeof(catch_record)), &p);
  // Handle 0 (the store's very first block) would read as "no catch".
  if (b == 0) b = block_alloc(static_cast<int32_t>(sizeof(catch_record)), &p);
  auto* record = static_cast<catch_record*>(p);
  record->name = name;
  record->block = value_retain(block);
  record->spare = 0;
  return b;
}

// catch (name) { ... } at p (after the word catch): the record.
char* read_catch(char* p, block_handle* record) {
  p = skip_blanks(p);
  if (*p != '(') raise_unclosed_list('(', ')', p);
  value_handle items[list_size];
  uint32_t n;
  p = skip_blanks(read_bracket_list(p + 1, '(', ')', items, list_size, &n, 1));
  // The brackets must hold a single plain name, since run_catch pushes a local slot under that
  // name for the caught value, and the catch body must be a braced block.
  if (n != 1 || !is_plain_name(items[0]) || *p != '{') raise_bad_try(" ... ", "catch", p);
  value_handle block;
  p = parse_block(p, &block, nullptr);
  *record = catch_record_create(items[0], block);
  return p;
}

// ---- switch ----

struct switch_body {
  char* close = nullptr;  // the body's '}', a NUL while the body is read
  growing_list<case_entry, 32> cases;
  // The index alone cannot tell whether there is a default: in "case 1: default: x" it is 0, the
  // same as its initial value. has_default carries that answer.
  uint32_t default_index = 0;
  uint32_t has_default = 0;
  growing_list<value_handle, 128> statements;
};

// The body's '}' is put back first, so that the excerpt shows the whole
// statement.
[[noreturn]] void raise_bad_switch(const char* after_keyword, switch_body* body = nullptr) {
  if (body != nullptr && body->close != nullptr) *body->close = '}';
  raise_parse_error(1160, "ステートメント不正 '%s %s'", "switch", text_snippet(after_keyword, 120));
}

// entry 0 {entry count, statement count}, entry 1 {0, default index}, the
// case entries, and one spare entry.
block_handle case_table_create(const switch_body& body) {
  // The count includes the two leading entries, so switch_start can loop from 2 up to it. Three
  // cases give a count of 5, labels in entries 2 to 4, the spare entry at 5 and six entries
  // allocated.
  uint32_t entries = body.cases.count() + 2;
  void* p;
  block_handle b = block_alloc(static_cast<int32_t>((entries + 1) * sizeof(case_entry)), &p);
  auto* table = static_cast<case_entry*>(p);
  table[0] = {entries, body.statements.count()};
  table[1] = {0, body.default_index};
  std::memcpy(table + 2, body.cases.data(), body.cases.count() * sizeof(case_entry));
  table[entries] = {0, 0};
  return b;
}

// case label ':' at p (after the word case).
char* read_case_label(char* p, char* text, switch_body* body) {
  // The two leading table entries count towards the limit, so at most case_entry_limit - 2 labels
  // fit.
  if (body->cases.count() + 2 == case_entry_limit) {
    raise_parse_error(1150, "switch文のcaseが多すぎます 'switch %s'", text_snippet(text, 120));
  }
  char* colon = const_cast<char*>(find_char_unquoted(p, ':'));
  if (colon == nullptr) raise_bad_switch(text, body);
  *colon = '\0';
  value_handle items[list_size];
  uint32_t n;
  char* rest = parse_expression_list(p, items, list_size, &n, 1);
  // A label that comes out as h_undefined is refused as well as a missing or multiple one.
  bool sound = n == 1 && items[0] != h_undefined && *rest == '\0';
  *colon = ':';
  if (!sound) raise_bad_switch(text, body);
  // The statement count at this moment is the index of the next statement to be read, which is
  // where a match starts running. In "case 1: case 2: x" both labels get index 0, so they share x.
  body->cases.push({items[0], body->statements.count()});
  return colon + 1;
}

// The case labels and statements between the braces.
void read_switch_body(char* inside, char* text, switch_body* body) {
  char* p = skip_blanks(inside);
  // The body has to open with a case; a default is accepted only further on.
  if (!word_at(p, "case")) raise_bad_switch(text, body);
  while (*(p = skip_blanks(p)) != '\0') {
    if (word_at(p, "default")) {
      p = skip_blanks(p + 7);
      if (*p != ':') raise_bad_switch(text, body);
      // A default may stand between cases: stmt_switch turns to this index only after every label
      // has failed to match. A second default replaces the first.
      body->default_index = body->statements.count();
      body->has_default = 1;
      ++p;
    } else if (word_at(p, "case")) {
      p = read_case_label(p + 4, text, body);
    } else {
      value_handle items[list_size];
      uint32_t n;
      p = parse_expression_list(p, items, list_size, &n, 1);
      // Statements of all cases go into one flat list without marks between them, so execution
      // falls through from one case to the next until a jump is pending.
      for (uint32_t i = 0; i < n; i++) body->statements.push(items[i]);
    }
  }
}

}  // namespace

// The operands are the condition, the branch and, only with an else, a third one. stmt_if tells
// the forms apart by the operand count.
char* parse_if(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle operands[3];
  char* p = read_condition(skip_blanks(text), &operands[0]);
  if (p == nullptr) raise_parse_error(1075, "ステートメント不正 '%s", text_snippet(statement_start, 120));
  p = skip_blanks(parse_statement(p, &operands[1]));
  int32_t n = 2;
  if (word_at(p, "else")) {
    p = parse_statement(p + 4, &operands[2]);
    n = 3;
  }
  *out = node_create(op_if_, n, operands, position);
  return p;
}

char* parse_while(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle operands[2];
  char* p = read_condition(skip_blanks(text), &operands[0]);
  if (p == nullptr) raise_parse_error(1080, "ステートメント不正 'while %s", text_snippet(text, 120));
  p = parse_statement(p, &operands[1]);
  *out = node_create(op_while_, 2, operands, position);
  return p;
}

// The operands are in source order, body first and condition second, the reverse of while;
// stmt_do_while depends on it.
char* parse_do_while(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle operands[2];
  char* p = skip_blanks(parse_statement(text, &operands[0]));
  if (!word_at(p, "while")) {
    raise_parse_error(1085, "ステートメント不正 'do %s %s", "", text_snippet(p, 120));
  }
  char* at = skip_blanks(p + 5);
  p = read_condition(at, &operands[1]);
  if (p == nullptr) {
    raise_parse_error(1085, "ステートメント不正 'do %s %s", "... while", text_snippet(at, 120));
  }
  // The semicolon is optional here and is consumed only when it directly follows the bracket.
  if (*p == ';') ++p;
  *out = node_create(op_do_, 2, operands, position);
  return p;
}

char* parse_for(char* text, value_handle* out, char* statement_start, uint32_t position) {
  char* p = skip_blanks(text);
  if (*p != '(') raise_bad_for(text);
  char* close = const_cast<char*>(find_closing(p + 1, ')', '('));
  if (close == nullptr) raise_bad_for(text);
  *close = '\0';
  char* head = p + 1;
  char* semicolon = first_unescaped_semicolon(head);
  // close still holds a NUL at this point; the chosen parser puts the bracket back before it reads
  // the loop body.
  if (semicolon != nullptr) return parse_classic_for(text, head, semicolon, close, position, out);
  return parse_for_each(text, head, close, position, out);
}

char* parse_try(char* text, value_handle* out, char* statement_start, uint32_t position) {
  char* p = skip_blanks(text);
  if (*p != '{') raise_bad_try("", "", p);
  value_handle operands[3];
  p = skip_blanks(parse_block(p, &operands[0], nullptr));
  // Stays 0 for try with only a finally; stmt_try takes a 0 in operand 1 as having no catch.
  block_handle record = 0;
  if (word_at(p, "catch")) {
    p = skip_blanks(read_catch(p + 5, &record));
    if (!word_at(p, "finally")) {
      // Without a finally the node has two operands, and stmt_try reads a third only when the
      // count is above 2.
      operands[1] = record;
      *out = node_create(op_try_, 2, operands, position);
      return p;
    }
  } else if (!word_at(p, "finally")) {
    raise_bad_try(" ... ", "", p);
  }
  p = skip_blanks(p + 7);
  if (*p != '{') raise_bad_try(" ... ", "finally", p);
  p = parse_block(p, &operands[2], nullptr);
  operands[1] = record;
  *out = node_create(op_try_, 3, operands, position);
  return p;
}

char* parse_throw(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = parse_expression_list(text, items, list_size, &n, 0);
  if (n != 1) raise_parse_error(1100, "ステートメント不正 '%s'", text_snippet(statement_start, 100));
  *out = node_create(op_throw_, 1, items, position);
  return p;
}

char* parse_break(char* text, value_handle* out, char* statement_start, uint32_t position) {
  char* p = skip_blanks(text);
  // The semicolon is required but not consumed: the returned text starts at it. "break }" is
  // therefore refused.
  if (*p != ';') raise_parse_error(1105, "ステートメント不正 '%s'", text_snippet(statement_start, 100));
  *out = node_create(op_break_, 0, nullptr, position);
  return p;
}

char* parse_continue(char* text, value_handle* out, char* statement_start, uint32_t position) {
  char* p = skip_blanks(text);
  if (*p != ';') raise_parse_error(1110, "ステートメント不正 '%s'", text_snippet(statement_start, 100));
  *out = node_create(op_continue_, 0, nullptr, position);
  return p;
}

char* parse_return(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = parse_expression_list(text, items, list_size, &n, 0);
  // No expression is allowed: the node then has no operands and stmt_return sends jump_return_void
  // instead of a value.
  if (n > 1) raise_parse_error(1115, "ステートメント不正 '%s'", text_snippet(statement_start, 100));
  *out = node_create(op_return_, static_cast<int32_t>(n), items, position);
  return p;
}

char* parse_switch(char* text, value_handle* out, char* statement_start, uint32_t position) {
  char* p = skip_blanks(text);
  if (*p != '(') raise_unclosed_list('(', ')', p);
  value_handle items[list_size];
  uint32_t n;
  p = skip_blanks(read_bracket_list(p + 1, '(', ')', items, list_size, &n, 0));
  if (n != 1 || *p != '{') raise_bad_switch(text);
  char* close = const_cast<char*>(find_closing(p + 1, '}', '{'));
  if (close == nullptr) raise_bad_switch(text);
  *close = '\0';
  switch_body body;
  // Set before the body is read so that raise_bad_switch can put the brace back if a label or
  // default is malformed.
  body.close = close;
  read_switch_body(p + 1, text, &body);
  *close = '}';
  uint32_t statement_count = body.statements.count();
  if (statement_count == 0 || body.cases.count() == 0) {
    raise_parse_error(1155, "ステートメント不正 'switch %s'", text_snippet(text, 120));
  }
  // Both calls copy the collected lists into blocks of the store, so the node does not depend on
  // body, which ends with this function. The order is subject, case table, statements and default
  // flag, as stmt_switch and switch_start read them.
  value_handle operands[4] = {items[0], case_table_create(body),
                              handle_block_create(body.statements.data(), statement_count),
                              body.has_default};
  *out = node_create(op_switch_, 4, operands, position);
  return close + 1;
}

}  // namespace zolk

// The statement parser: statement lists, blocks, var/let/const declarations,
// functions, and the declaration bookkeeping behind them.
#include "engine/statement_parser.h"

#include <cstring>

#include "engine/declarations.h"
#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/parse_internal.h"
#include "engine/reducer.h"
#include "engine/text.h"
#include "engine/tokenizer.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

constexpr uint32_t list_size = 256;
constexpr int32_t block_list_size = 512;

// The atom a declaration item names: a name, or (= name value); not_a_name
// for anything else.
constexpr name_atom not_a_name = 0xFFFFFFFF;

// A plain name is its own atom, so `a` comes back unchanged, while `a = 1` gives the left operand
// of its op_assign node. An assignment to anything but a plain name yields not_a_name, which
// callers turn into their own parse error.
name_atom declared_name(value_handle item) {
  if (is_plain_name(item)) return item;
  if (kind_of(item) != value_kind::op_node) return not_a_name;
  const op_node* node = cell_as<op_node>(item);
  if (node->opcode != op_assign || node->count != 2 || !is_plain_name(node->operand1)) {
    return not_a_name;
  }
  return node->operand1;
}

// Parameters and locals share one u32 array, parameters first: with 2 parameters and 3 locals the
// block has 20 bytes and the locals start at index 2. A parameter with a default is stored as its
// whole assignment node, not just the name. The body is retained here; the parameters are not,
// because read_parameters already had them held. With no names at all, the handle stays 0.
value_handle function_create(const value_handle* params, uint32_t param_count,
                             const name_atom* locals, uint32_t local_count, value_handle body,
                             uint32_t first_line, uint32_t last_line) {
  block_handle names = 0;
  uint32_t total = param_count + local_count;
  if (total != 0) {
    void* p;
    names = block_alloc(static_cast<int32_t>(total * 4), &p);
    auto* entries = static_cast<uint32_t*>(p);
    std::memcpy(entries, params, param_count * 4);
    std::memcpy(entries + param_count, locals, local_count * 4);
  }
  value_handle h;
  auto* f = reinterpret_cast<function_cell*>(cell_alloc(value_kind::function, &h, 0));
  f->module = g_store.module_index;
  f->param_count = static_cast<uint8_t>(param_count);
  // A parameter list holds at most list_size - 1 = 255 entries, so param_count above fits its
  // byte.
  f->local_count = static_cast<uint8_t>(local_count);
  f->body = value_retain(body);
  f->names = names;
  f->first_line = static_cast<uint16_t>(first_line);
  f->last_line = static_cast<uint16_t>(last_line);
  return h;
}

[[noreturn]] void raise_bad_function(const char* start) {
  raise_parse_error(1050, "フォーマット不正 '%s'", text_snippet(start, 120));
}

// The parameter list between '(' and ')': each a name or (= name default).
char* read_parameters(char* p, char* start, value_handle* params, uint32_t* count) {
  if (*p != '(') raise_bad_function(start);
  // The closing parenthesis is overwritten with a NUL while the list is read, so the expression
  // reader stops there; the text must therefore be writable. It is put back before the names are
  // checked.
  char* close = const_cast<char*>(find_closing(p + 1, ')', '('));
  if (close == nullptr) raise_bad_function(start);
  *close = '\0';
  char* rest = parse_expression_list(p + 1, params, list_size, count, 1);
  if (*rest != '\0') raise_bad_function(start);
  *close = ')';
  for (uint32_t i = 0; i < *count; i++) {
    if (declared_name(params[i]) == not_a_name) raise_bad_function(start);
  }
  return close + 1;
}

}  // namespace

void step_table_fill(uint8_t* table) {
  std::memcpy(table, opcode_step_table.data(), step_table_size);
}

// ---- statement lists ----

void statement_list_init(statement_list* list, uint32_t* storage, int32_t capacity) {
  // The storage stays the caller's: heap 0 records that the list must not free it.
  list->capacity = capacity;
  list->count = 0;
  list->heap = 0;
  list->items = storage;
}

// Takes no hold on the statement; a caller that wants one retains it first. Growth adds a fixed
// step, and the first move copies out of the caller's storage without freeing it. In parse_block,
// the 513th statement is the one that moves the list to the heap.
void statement_list_append(statement_list* list, value_handle statement) {
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity + statement_list_growth;
    auto* items = static_cast<uint32_t*>(heap_alloc(static_cast<size_t>(capacity) * 4));
    std::memcpy(items, list->items, static_cast<size_t>(list->count) * 4);
    if (list->heap) heap_free(list->items);
    list->items = items;
    list->capacity = capacity;
    list->heap = 1;
  }
  list->items[list->count++] = statement;
}

// Drops only the array and leaves the statements' holds alone, which suits lists filled with
// retain 0.
void statement_list_free(statement_list* list) {
  if (list->heap) heap_free(list->items);
  list->heap = 0;
  list->items = nullptr;
  list->capacity = 0;
  list->count = 0;
}

// Only for lists filled with retain 1, since it gives back one hold for each statement.
void statement_list_release(statement_list* list) {
  for (int32_t i = 0; i < list->count; i++) value_release(list->items[i]);
  statement_list_free(list);
}

void parser_reset() {
  declarations_reset();
  g_parser = {nullptr, nullptr, 0, 0};
}

void parser_begin_text(const char* text) {
  // Acts as if a newline stood just before the text, so the first character is at distance 1 from
  // line_start.
  g_parser.line_start = text - 1;
  g_parser.statement_start = text;
}

// Opens a parse_text_scope for a whole text. Nested blocks call parse_statements directly and so
// stay in the scope of the text around them.
void parse_statement_list(char* text, statement_list* list, int retain, int warn) {
  parse_text_scope scope(text);
  parse_statements(text, list, retain, warn);
}

// The flag is saved and put back rather than cleared, so a nested run-time text leaves the outer
// one's setting intact. The list holds each statement once; statement_list_release gives those
// holds back.
void parse_run_time_text(char* text, statement_list* list) {
  struct eval_flag_scope {
    uint8_t saved = g_store.eval_text_flag;
    eval_flag_scope() { g_store.eval_text_flag = step_no_point; }
    ~eval_flag_scope() { g_store.eval_text_flag = saved; }
  } scope;
  parse_statement_list(text, list, 1, 1);
}

void parse_statements(char* text, statement_list* list, int retain, int warn) {
  // Every nested block passes through here too and clears the flag, so whoever sets it must do so
  // after parsing its block.
  g_parser.statement_end = 0;
  char* p = text;
  for (;;) {
    p = skip_blanks(p);
    // Extra semicolons are skipped without adding a statement: ";;a" yields one entry.
    if (*p == ';') {
      ++p;
      continue;
    }
    if (*p == '\0') break;
    value_handle statement;
    p = parse_statement(p, &statement);
    statement_list_append(list, retain ? value_retain(statement) : statement);
  }
  if (warn && g_parser.statement_end) debug_print("評価する式が不正 '%s'", text_snippet(text, 100));
}

char* parse_statement(char* text, value_handle* out) {
  nest_guard guard;
  char* p = skip_blanks(text);
  statement_start_scope scope(p);
  // Taken before any parsing, so the statement is noted at its first character and not where its
  // text ends.
  uint32_t position = source_position_at(p);
  char* after = p;
  int id;
  if (*p == '{') {
    p = parse_block(p, out, nullptr);
  } else if ((id = statement_keyword(&after)) >= 0) {
    p = keyword_handlers[id](after, out, p, position);
  } else {
    value_handle items[list_size];
    uint32_t n;
    char* start = p;
    p = parse_expression_list(p, items, list_size, &n, 0);
    // A comma at the top level splits the list, so "a, b" gives n = 2 and is refused, while an
    // empty list becomes undefined.
    if (n > 1) raise_parse_error(1000, "ステートメント不正 '%s'", text_snippet(start, 120));
    *out = n == 1 ? items[0] : h_undefined;
  }
  if (*p == ';') ++p;
  return p;
}

// Accepts text at the '{' or just past it. The matching '}' is replaced by a NUL during the parse,
// which ends parse_statements at the block's end, and is restored afterwards.
char* parse_block(char* text, value_handle* out, uint32_t* closing_line) {
  char* p = *text == '{' ? text + 1 : text;
  char* close = const_cast<char*>(find_closing(p, '}', '{'));
  if (close == nullptr) raise_parse_error(1145, "ステートメント不正 '{ %s'", text_snippet(p, 120));
  *close = '\0';
  uint32_t storage[block_list_size];
  statement_list list;
  statement_list_init(&list, storage, block_list_size);
  {
    // The inner braces end the lexical scope as soon as the statements are parsed, so names
    // declared by let and const in the block do not outlast it.
    lexical_block_scope scope;
    parse_statements(p, &list, 0, 0);
  }
  // Read right after the statements, while parse_line still shows the line reached at the block's
  // end; parse_function uses it as the function's last line.
  if (closing_line != nullptr) *closing_line = g_errors.parse_line;
  *close = '}';
  *out = node_create(op_block, list.count, list.items, 0);
  statement_list_free(&list);
  return close + 1;
}

// ---- declarations ----

char* parse_var(char* text, value_handle* out, char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = parse_expression_list(text, items, list_size, &n, 0);
  if (n == 0) raise_parse_error(1025, "フォーマット不正 '%s'", text_snippet(statement_start, 120));
  // Every item is checked before the first is declared, so `var a, 5` raises without having
  // declared a.
  for (uint32_t i = 0; i < n; i++) {
    if (declared_name(items[i]) == not_a_name) {
      raise_parse_error(1025, "フォーマット不正 '%s'", text_snippet(statement_start, 120));
    }
  }
  for (uint32_t i = 0; i < n; i++) declare_var_name(declared_name(items[i]));
  *out = node_create(op_var, static_cast<int32_t>(n), items, position);
  return p;
}

char* parse_let(char* text, value_handle* out, char* statement_start, uint32_t position) {
  return parse_let_const(text, out, op_let, "let", statement_start, position);
}

char* parse_const(char* text, value_handle* out, char* statement_start, uint32_t position) {
  return parse_let_const(text, out, op_const_, "const", statement_start, position);
}

char* parse_let_const(char* text, value_handle* out, uint8_t opcode, const char* keyword,
                      char* statement_start, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* p = parse_expression_list(text, items, list_size, &n, 0);
  const char* excerpt = text_snippet(statement_start, 120);
  if (n == 0) raise_parse_error(1030, "フォーマット不正 '%s' in '%s'", keyword, excerpt);
  for (uint32_t i = 0; i < n; i++) {
    if (declared_name(items[i]) == not_a_name) {
      raise_parse_error(1030, "フォーマット不正 '%s' in '%s'", keyword, excerpt);
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    name_atom name = declared_name(items[i]);
    // Each name is checked just before it is added, so the second name in `let a, a` meets the
    // first. A check of all names ahead of the adding would miss that.
    if (lexical_name_taken(name)) raise_parse_error(1035, "'%s'内で変数名の重複 '%s'", keyword, excerpt);
    lexical_name_add(name);
  }
  *out = node_create(opcode, static_cast<int32_t>(n), items, position);
  return p;
}

char* parse_function(char* text, value_handle* out, char* statement_start, uint32_t position) {
  // Saved before the parameters and body are read, because parse_line moves on with them.
  uint32_t first_line = g_errors.parse_line;
  char* p = skip_blanks(text);
  name_atom name = 0;
  bool named = is_name_start(*p);
  if (named) {
    p = parse_name_atom(p, &name);
    if (name < predefined_atom_count) {
      raise_parse_error(1040, "関数名不正 '%s'", text_snippet(statement_start, 120));
    }
    // Declared before function_scope opens, so the name goes to the surrounding function and not
    // among the new function's own locals.
    declare_var_name(name);
    p = skip_blanks(p);
  }
  value_handle params[list_size];
  uint32_t param_count;
  p = skip_blanks(read_parameters(p, statement_start, params, &param_count));
  if (*p != '{') raise_bad_function(statement_start);
  value_handle function;
  {
    function_scope scope(statement_start);
    value_handle body;
    uint32_t last_line;
    p = parse_block(p, &body, &last_line);
    uint32_t local_count = scope.name_count();
    // Must run while scope is alive, because the local names are read from it. Creating the
    // function after the closing brace would use names of a scope already gone.
    function = function_create(params, param_count, scope.names(), local_count, body, first_line,
                               last_line);
  }
  if (named) {
    // A named function becomes an assignment: `function f() {}` yields (= f function). An unnamed
    // one yields the function value itself, with no node around it.
    value_handle operands[2] = {name, function};
    *out = node_create(op_assign, 2, operands, position);
  } else {
    *out = function;
  }
  // Set only now, because parse_block went through parse_statements, which clears it.
  g_parser.statement_end = 1;
  return p;
}

}  // namespace zolk

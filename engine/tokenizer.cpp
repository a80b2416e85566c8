// The token reader: one token of an expression at a time, straight from the
// source text, with nested groups, calls and indexes parsed on the spot.
#include "engine/tokenizer.h"

#include <cstring>

#include "engine/builtin_hooks.h"
#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/names.h"
#include "engine/number_text.h"
#include "engine/opcodes.h"
#include "engine/parse_internal.h"
#include "engine/reducer.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

// Turns expression source into operand and operator slots of a token_arrays, one parse_next_token
// call per token, after token_arrays_init has reset the count. Several characters have two
// readings, chosen by whether the last slot holds an operand. Bracketed parts go through
// read_bracket_list, which has parse_expression_list read the inside, so nested expressions arrive
// as finished values. g_parser and g_errors.parse_line carry the line start, statement start,
// depth and line number between calls. skip_blanks moves the line forward, so text must be read
// front to back and a position taken after the blanks before it.
parser_state g_parser = {nullptr, nullptr, 0, 0};

namespace {

// Bounds the stack buffers that receive bracketed items, and is passed along as their limit. It
// equals the largest max_args in the constructor rules, so a full Array(...) list still fits.
constexpr uint32_t list_size = 256;

// Precedence level of each operator code; -1 for ',' and non-operators.
int8_t operator_level(uint8_t code) {
  switch (code) {
    case op_call: case op_index: case op_property: case op_new_:
      return 0;
    case op_post_increment: case op_post_decrement:
      return 2;
    case op_pre_increment: case op_pre_decrement: case op_not_: case op_bitnot: case op_typeof:
      return 3;
    case op_pow:
      return 4;
    case op_mul: case op_div: case op_mod:
      return 5;
    case op_add: case op_sub:
      return 6;
    case op_shl: case op_sar: case op_shr:
      return 7;
    case op_lt: case op_le: case op_gt: case op_ge: case op_instanceof:
      return 8;
    case op_eq: case op_strict_eq: case op_ne: case op_strict_ne:
      return 9;
    case op_bitand:
      return 10;
    case op_bitxor:
      return 11;
    case op_bitor:
      return 12;
    case op_logical_and:
      return 13;
    case op_logical_or:
      return 14;
    case op_conditional: case op_colon:
      return 16;
    default:
      // The range test relies on the assignment opcodes being numbered consecutively from
      // op_assign to op_bitxor_assign; an opcode placed between them would get level 17 too.
      if (code >= op_assign && code <= op_bitxor_assign) return 17;
      return -1;
  }
}

// Does no bounds check: the caller has to stop at token_limit, and the slack in token_capacity
// covers the slots one read may add.
void push_operand(token_arrays* t, value_handle v, uint32_t position) {
  uint32_t i = t->count++;
  t->values[i] = v;
  t->codes[i] = code_operand;
  t->positions[i] = position;
}

// The slot's value is h_no_value, so token_is_operand is false for it and the next token is read
// as one that starts an operand. The operator's level is also marked in level_flags; a level of -1
// has to be skipped because it would index before the array.
void push_operator(token_arrays* t, uint8_t code, uint32_t position) {
  uint32_t i = t->count++;
  t->values[i] = h_no_value;
  t->codes[i] = code;
  t->positions[i] = position;
  int8_t level = operator_level(code);
  if (level >= 0) t->level_flags[level] = '1';
}

// An operator of one to three characters: the code of the longest form that
// stands at p, and the text after it.
struct operator_form {
  const char* text;
  uint8_t code;
};

// The text just after prefix when text starts with it, else null.
char* after_prefix(char* text, const char* prefix) {
  // A text shorter than the prefix fails at its own NUL, so nothing past the end is read.
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return nullptr;
  }
  return text;
}

// The loop has no end test. It stops because parse_next_token picks the table by the character at
// p, and the last form in that table is that single character.
char* match_operator(char* p, const operator_form* forms, uint8_t* code) {
  for (const operator_form* f = forms;; ++f) {
    if (char* after = after_prefix(p, f->text)) {
      *code = f->code;
      return after;
    }
  }
}

// Longest first; each list ends with the one-character form.
const operator_form star_forms[] = {{"*=", op_mul_assign}, {"**", op_pow}, {"*", op_mul}};
const operator_form percent_forms[] = {{"%=", op_mod_assign}, {"%", op_mod}};
const operator_form caret_forms[] = {{"^=", op_bitxor_assign}, {"^", op_bitxor}};
const operator_form slash_forms[] = {{"/=", op_div_assign}, {"/", op_div}};
const operator_form less_forms[] = {{"<=", op_le}, {"<<", op_shl}, {"<", op_lt}};
// ">>>" has to precede ">>": the first match wins, so otherwise a>>>b would give op_sar followed
// by op_gt.
const operator_form greater_forms[] = {
    {">=", op_ge}, {">>>", op_shr}, {">>", op_sar}, {">", op_gt}};
// With "==" ahead of "===", a===b would be split into op_eq and op_assign.
const operator_form equal_forms[] = {{"===", op_strict_eq}, {"==", op_eq}, {"=", op_assign}};
const operator_form bang_forms[] = {{"!==", op_strict_ne}, {"!=", op_ne}, {"!", op_not_}};
const operator_form amp_forms[] = {{"&=", op_bitand_assign}, {"&&", op_logical_and}, {"&", op_bitand}};
const operator_form bar_forms[] = {{"|=", op_bitor_assign}, {"||", op_logical_or}, {"|", op_bitor}};

// The excerpt starts at the beginning of the statement, not at the failing token, so the message
// shows the whole context.
[[noreturn]] void raise_bad_statement() {
  raise_parse_error(1015, "ステートメント不正(%s)", text_snippet(statement_excerpt_source(), 100));
}

[[noreturn]] void raise_argument_count() {
  raise_parse_error(1020, "引数の個数不正 '%s'", text_snippet(statement_excerpt_source(), 100));
}

// A name of at most token_name_limit bytes at p (PARSE 1015 when none
// stands there, 1005 when too long).
char* read_required_name(char* p, name_atom* out) {
  if (!is_name_start(*p)) raise_bad_statement();
  // name_hash summed on the way: weights 1..16, 0, 1.. as (i + 1) mod 17.
  char* q = p;
  // For "ab" the sum is 1*97 + 2*98 = 293. It has to agree with name_hash, which parse_name_atom
  // passes to the same atom_intern, or one name would be interned under two hashes.
  uint32_t hash = 0;
  for (uint32_t weight = 1; is_name_char(*q); ++q, weight = weight == 16 ? 0 : weight + 1) {
    hash += weight * static_cast<uint8_t>(*q);
  }
  uint32_t length = static_cast<uint32_t>(q - p);
  // Checked before interning, so an overlong name never becomes an atom. Within 200 bytes the sum
  // stays below 200*16*255 = 816000, so the 24-bit mask that follows changes nothing.
  if (length > token_name_limit) raise_parse_error(1005, "関数・変数名の長さ不正");
  *out = atom_intern(p, length, hash & 0xFFFFFF);
  return q;
}

// '+' or '-': compound assignment, increment, a signed number literal or the
// operator itself.
char* read_sign(char* p, token_arrays* t, bool operand_before, uint32_t position) {
  // The order of the tests matters: "+=" and "++" are taken before a sign is tried. In a-1 an
  // operand stands before the sign, giving op_sub and then 1; in a*-1 the last slot is an
  // operator, so -1 becomes a single literal operand. A sign before anything but a digit, as in
  // -x, is pushed as op_add or op_sub even with no operand to its left.
  bool plus = *p == '+';
  if (p[1] == '=') {
    push_operator(t, plus ? op_add_assign : op_sub_assign, position);
    return p + 2;
  }
  if (p[1] == *p) {
    uint8_t code = plus ? (operand_before ? op_post_increment : op_pre_increment)
                        : (operand_before ? op_post_decrement : op_pre_decrement);
    push_operator(t, code, position);
    return p + 2;
  }
  if (!operand_before && is_digit(p[1])) {
    value_handle v;
    char* after = const_cast<char*>(parse_number_literal(p + 1, &v, plus ? 1 : -1));
    push_operand(t, v, position);
    return after;
  }
  push_operator(t, plus ? op_add : op_sub, position);
  return p + 1;
}

// Pushes op_call and then the argument block as its right operand; the callee is already the slot
// before them. The retain argument is 1 here and in read_new, where the items are copied raw into
// a block, and 0 where they go to node_create or straight into a slot.
char* read_call(char* p, token_arrays* t, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* after = read_bracket_list(p + 1, '(', ')', items, list_size, &n, 1);
  push_operator(t, op_call, position);
  push_operand(t, argument_block_create(items, n), position);
  return after;
}

// The items are handed to node_create as op_comma whatever their number, so (a) is a one-operand
// op_comma node rather than plain a.
char* read_group(char* p, token_arrays* t, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* after = read_bracket_list(p + 1, '(', ')', items, list_size, &n, 0);
  push_operand(t, node_create(op_comma, static_cast<int32_t>(n), items, position), position);
  return after;
}

char* read_index(char* p, token_arrays* t, uint32_t position) {
  value_handle items[list_size];
  uint32_t n;
  char* after = read_bracket_list(p + 1, '[', ']', items, list_size, &n, 0);
  // An index takes exactly one expression; an empty pair of brackets or a list of several raises
  // PARSE 1015.
  if (n != 1) raise_bad_statement();
  push_operator(t, op_index, position);
  push_operand(t, items[0], position);
  return after;
}

// new Name or new Name(arguments): the new, class, call and argument tokens.
char* read_new(char* p, token_arrays* t, uint32_t position) {
  // Fills four slots whether or not parentheses follow: without them n stays 0 and an empty
  // argument block is still created, so new X and new X() give the same tokens. The class name
  // keeps its own position, while the other three slots share that of new.
  push_operator(t, op_new_, position);
  p = skip_blanks(p);
  uint32_t class_position = source_position_at(p);
  name_atom name;
  p = skip_blanks(read_required_name(p, &name));
  if (*p == '.') raise_bad_statement();
  value_handle items[list_size];
  uint32_t n = 0;
  if (*p == '(') p = read_bracket_list(p + 1, '(', ')', items, list_size, &n, 1);
  const constructor_rule* rule = constructor_rule_of(name);
  // Argument counts are checked just for built-in constructors, with Hash exempt. new RegExp
  // without arguments has n = 0, below its minimum of 1, and raises PARSE 1020.
  if (rule != nullptr && name != atom_Hash && (n < rule->min_args || n > rule->max_args)) {
    raise_argument_count();
  }
  push_operand(t, name, class_position);
  push_operator(t, op_call, position);
  push_operand(t, argument_block_create(items, n), position);
  return p;
}

// Integer, Float, Error, RegExp, Array, Exception written without new.
char* read_constructor_node(char* p, token_arrays* t, const constructor_rule* rule,
                            uint32_t position) {
  // Parentheses are optional here as well: a bare Integer gives a node with no operands, while a
  // bare Error fails its minimum of one argument.
  p = skip_blanks(p);
  if (*p == '.') raise_bad_statement();
  value_handle items[list_size];
  uint32_t n = 0;
  if (*p == '(') p = read_bracket_list(p + 1, '(', ')', items, list_size, &n, 0);
  if (n < rule->min_args || n > rule->max_args) raise_argument_count();
  push_operand(t, node_create(rule->opcode, static_cast<int32_t>(n), items, position), position);
  return p;
}

char* read_word(char* p, token_arrays* t, uint32_t position) {
  uint32_t i = t->count;
  // Right after op_property a word is not tried as a statement keyword, so x.if can name a
  // property.
  if (i == 0 || t->codes[i - 1] != op_property) {
    char* after = p;
    int id = statement_keyword(&after);
    if (id >= 0) {
      value_handle v = h_undefined;
      char* start = const_cast<char*>(statement_excerpt_source());
      // The handler reads the whole construct and returns the text after it. Its result is pushed
      // as one operand, and it is h_undefined if the handler stores nothing in v.
      after = keyword_handlers[id](after, &v, start, position);
      push_operand(t, v, position);
      return after;
    }
  }
  name_atom atom;
  char* q = read_required_name(p, &atom);
  if (atom == atom_typeof) {
    push_operator(t, op_typeof, position);
    return q;
  }
  // The class name is consumed here instead of by the next call, so it skips the constructor
  // rules: x instanceof Error gets the name Error, not an Error node built with no arguments.
  if (atom == atom_instanceof) {
    push_operator(t, op_instanceof, position);
    q = skip_blanks(q);
    uint32_t name_position = source_position_at(q);
    name_atom class_name;
    q = read_required_name(q, &class_name);
    push_operand(t, class_name, name_position);
    return q;
  }
  if (atom == atom_new) return read_new(q, t, position);
  const constructor_rule* rule = constructor_rule_of(atom);
  if (rule != nullptr && rule->node_without_new) return read_constructor_node(q, t, rule, position);
  push_operand(t, atom, position);
  return q;
}

}  // namespace

// Slots are left uncleared, since entries at or beyond count have no meaning. The flags are the
// character '0', not zero bytes, so level_flags stays a NUL-terminated text.
void token_arrays_init(token_arrays* t) {
  t->count = 0;
  std::memset(t->level_flags, '0', level_flags_size);
  t->level_flags[level_flags_size] = '\0';
}

char* skip_blanks(char* p) {
  for (;; ++p) {
    char c = *p;
    if (c == ' ') continue;  // the usual blank, tested first
    if (c == '\n') {
      ++g_errors.parse_line;
      // line_start points at the line feed itself, so the first character after it is in column 1.
      // Passing the same line feed twice would count the line twice, so callers must go on from
      // the returned pointer.
      g_parser.line_start = p;
    } else if (c != '\t' && c != '\r') {
      return p;
    }
  }
}

// The line number is the current one, not worked out from p, so p has to lie on the line
// skip_blanks last reached. With no line start, or p not beyond it, the column is 0.
uint32_t source_position_at(const char* p) {
  const char* start = g_parser.line_start;
  uint32_t column = start != nullptr && p > start ? static_cast<uint32_t>(p - start) : 0;
  return make_position(g_errors.parse_line, column);
}

char* parse_next_token(char* text, token_arrays* t) {
  char* p = skip_blanks(text);
  uint32_t position = source_position_at(p);
  uint32_t last = t->count;
  // Decides between the two readings of a character: after an operand '(' is a call, '[' an index,
  // '/' a division and '.' a property access; otherwise they begin a group, an array literal, a
  // regular expression and a number.
  bool operand_before = last > 0 && token_is_operand(t, last - 1);
  value_handle v;
  uint8_t code;
  switch (*p) {
    case '\0':
    case ';':
      // The count stays unchanged here, which lets the caller tell the end of an expression from a
      // token.
      return p;
    case '"':
    case '\'':
    case '`':
      p = parse_string_literal(p + 1, *p, &v);
      push_operand(t, v, position);
      return p;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      p = const_cast<char*>(parse_number_literal(p, &v, 1));
      push_operand(t, v, position);
      return p;
    case '.':
      if (operand_before) {
        push_operator(t, op_property, position);
        return p + 1;
      }
      p = const_cast<char*>(parse_number_literal(p, &v, 1));
      push_operand(t, v, position);
      return p;
    case '+':
    case '-':
      return read_sign(p, t, operand_before, position);
    case '*':
      p = match_operator(p, star_forms, &code);
      break;
    case '%':
      p = match_operator(p, percent_forms, &code);
      break;
    case '^':
      p = match_operator(p, caret_forms, &code);
      break;
    case '/':
      if (!operand_before) {
        p = g_builtin_hooks.regexp_literal(p + 1, &v);
        push_operand(t, v, position);
        return p;
      }
      p = match_operator(p, slash_forms, &code);
      break;
    case '<':
      p = match_operator(p, less_forms, &code);
      break;
    case '>':
      p = match_operator(p, greater_forms, &code);
      break;
    case '=':
      p = match_operator(p, equal_forms, &code);
      break;
    case '!':
      p = match_operator(p, bang_forms, &code);
      break;
    case '&':
      p = match_operator(p, amp_forms, &code);
      break;
    case '|':
      p = match_operator(p, bar_forms, &code);
      break;
    case '~':
      code = op_bitnot;
      ++p;
      break;
    case '?':
      code = op_conditional;
      ++p;
      break;
    case ':':
      code = op_colon;
      ++p;
      break;
    case ',':
      code = op_comma_op;
      ++p;
      break;
    case '(':
      return operand_before ? read_call(p, t, position) : read_group(p, t, position);
    case '[':
      if (operand_before) return read_index(p, t, position);
      p = parse_array_literal(p + 1, &v);
      push_operand(t, v, position);
      return p;
    case '{':
      p = parse_object_literal(p + 1, &v);
      push_operand(t, v, position);
      return p;
    default:
      return read_word(p, t, position);
  }
  // Reached by the cases that leave the switch with break; each of them has set code and moved p
  // past the operator.
  push_operator(t, code, position);
  return p;
}

// Raises nothing: if no name starts at text, the length is 0 and the returned pointer equals text.
char* parse_name_atom(char* text, name_atom* out) {
  char* q = text;
  if (is_name_start(*q)) {
    while (is_name_char(*q)) ++q;
  }
  uint32_t length = static_cast<uint32_t>(q - text);
  *out = atom_intern(text, length, name_hash(text, length));
  return q;
}

const constructor_rule* constructor_rule_of(name_atom atom) {
  // Rows must follow the atom order, because the atom's distance from atom_Number is the row
  // index: Error, atom 19, is row 4. The opcode in the Hash row reaches no node, since
  // node_without_new is false there.
  static const constructor_rule rules[] = {
      {op_Number, 0, 1, false},     // Number
      {op_Integer, 0, 1, true},     // Integer
      {op_Float, 0, 1, true},       // Float
      {op_Date, 0, 7, false},       // Date
      {op_Error, 1, 2, true},       // Error
      {op_RegExp, 1, 2, true},      // RegExp
      {op_String, 0, 1, false},     // String
      {op_Array, 0, 256, true},     // Array
      {op_unused190, 0, 256, false},  // Hash
      {op_Exception, 1, 2, true},   // Exception
  };
  if (atom < atom_Number || atom > atom_Exception) return nullptr;
  return &rules[atom - atom_Number];
}

// Shared helpers of the parser's files.

bool word_at(const char* text, const char* word) {
  // The character after the word must not continue a name, so "in" matches in "in x" but not in
  // "index".
  const char* after = after_prefix(const_cast<char*>(text), word);
  return after != nullptr && !is_name_char(*after);
}

nest_guard::nest_guard() {
  // Tested before the increment, so a refused level is not added to depth.
  if (g_parser.depth >= parse_nesting_limit) {
    raise_parse_error(1166, "ステートメントの入れ子が深すぎます '%s'",
                      text_snippet(statement_excerpt_source(), 100));
  }
  ++g_parser.depth;
}

const char* statement_excerpt_source() {
  // The empty text stands in for a null start, so callers can pass the result on without a test.
  return g_parser.statement_start != nullptr ? g_parser.statement_start : "";
}

// text begins after the opening bracket, so the message puts open back in front of the excerpt.
void raise_unclosed_list(char open, char close, const char* text) {
  const char open_text[2] = {open, '\0'};
  const char close_text[2] = {close, '\0'};
  raise_parse_error(1130, "ステートメント不正 ('%.1s'なし) %.1s%s", close_text, open_text,
                    text_snippet(text, 120));
}

// Overwrites the matching bracket with a NUL so that parse_expression_list stops there, then puts
// it back and returns the text after it. Anything left before the NUL, such as the ';' in (a; b),
// raises PARSE 1135, and because the NUL is still in place the excerpts end at the bracket.
char* read_bracket_list(char* text, char open, char close, value_handle* items, uint32_t max,
                        uint32_t* count, int retain) {
  const char open_text[2] = {open, '\0'};
  char* end = const_cast<char*>(find_closing(text, close, open));
  if (end == nullptr) raise_unclosed_list(open, close, text);
  *end = '\0';
  char* rest = parse_expression_list(text, items, max, count, retain);
  if (*rest != '\0') {
    raise_parse_error(1135, "ステートメント不正 ('%s') in %.1s%s", text_snippet(rest, 20), open_text,
                      text_snippet(text, 120));
  }
  *end = close;
  return end + 1;
}

// Word 0 holds the count and the handles follow, so three arguments take (3+1)*4 = 16 bytes. The
// tree printer reads this same layout, so both must change together.
block_handle argument_block_create(const value_handle* items, uint32_t n) {
  void* p;
  block_handle b = block_alloc(static_cast<int32_t>((n + 1) * 4), &p);
  auto* words = static_cast<uint32_t*>(p);
  words[0] = n;
  if (n != 0) std::memcpy(words + 1, items, n * 4);
  return b;
}

}  // namespace zolk

// The Hash template of a statement text and the bind row slot.
#include "database/hash_template.h"

#include "database/record_statements.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/parser.h"
#include "engine/tokenizer.h"
#include "engine/variables.h"

namespace zolk {

namespace {

// Turns statement text into Hash templates and values through the engine's parser, and provides
// the local slot that bind rows are read from. A template is parsed once by mongo_hash_template; a
// mongo_row_slot must then be alive, with its row set, while hash_template_eval runs.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// Skips blanks and line feeds, counting the lines as the parser does.
char* skip_lines(char* p) {
  for (;; p++) {
    if (*p == '\n') {
      g_errors.parse_line++;
      g_parser.line_start = p;
    } else if (!is_blank(*p)) {
      return p;
    }
  }
}

[[noreturn]] void raise_template() { raise_eval_error(6350, "mongo関数のHASH文字列不正"); }

}  // namespace

value_handle mongo_hash_template(value_handle text, int32_t* highest) {
  rewritten_text rewritten(text, highest, {6160, "mongo関数の文字列不正"});
  char* start = rewritten.start();
  parse_text_scope scope(start);
  char* p = skip_lines(start);
  if (*p != '{') raise_template();
  value_handle hash;
  p = parse_object_literal(p + 1, &hash);
  // Held so that the raise below does not lose the parsed value; give_back then leaves it to the
  // caller.
  value_hold hash_hold(hash);
  if (*skip_lines(p) != '\0' || kind_of(hash) != value_kind::hash) raise_template();
  hash_hold.give_back();
  return hash;
}

bool mongo_literal_value(char* text, value_handle* out, char** other) {
  parse_text_scope scope(text);
  char* p = skip_lines(text);
  *other = p;
  value_handle literal;
  if (*p == '{') {
    parse_object_literal(p + 1, &literal);
  } else if (*p == '[') {
    parse_array_literal(p + 1, &literal);
  } else {
    return false;
  }
  value_hold literal_hold(literal);
  *out = eval_value(literal);
  // When evaluation returns the literal itself, the hold must let go, or it would release the
  // value being returned.
  if (*out == literal) literal_hold.give_back();
  return true;
}

value_handle hash_template_eval(value_handle hash_template) { return eval_hash_literal(hash_template); }

// The top and depth are saved before local_push runs, so the destructor can undo both the push and
// the deeper block.
mongo_row_slot::mongo_row_slot()
    : saved_top_(local_stack.top), saved_depth_(local_stack.block_depth), slot_(local_push(atom_colm, h_undefined)) {
  local_stack.block_depth++;
}

mongo_row_slot::~mongo_row_slot() {
  local_pop_to(saved_top_);
  local_stack.block_depth = saved_depth_;
}

void mongo_row_slot::set(value_handle row) {
  value_handle old = local_stack.slots[slot_].value;
  // The new row is retained before the old one is released, so setting the same row again cannot
  // free it in between.
  local_stack.slots[slot_].value = value_retain(row);
  value_release(old);
}

}  // namespace zolk

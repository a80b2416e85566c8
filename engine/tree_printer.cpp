// Writes a parsed tree as one line of text (see the header for the forms).
#include "engine/tree_printer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/scalars.h"
#include "engine/statement_parser.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Renders a value tree as text by recursion: write picks a form by the kind of the handle, and the
// writers for nodes, functions and containers call it again for their children. They all append to
// one string and leave the tree unchanged. Nodes whose operands include block handles, packed
// counts or flags need a writer that knows their layout; the rest are printed as a plain operand
// list.
void write(std::string* out, value_handle h);

void write_float(std::string* out, double d) {
  char text[40];
  // Whole numbers get ".0", so the float 3 prints as 3.0 and differs from the integer 3. Infinity
  // fails the size limit and goes on to the loop below.
  if (d == std::floor(d) && std::fabs(d) < 1e17) {
    std::snprintf(text, sizeof text, "%.1f", d);
    *out += text;
    return;
  }
  // Takes the fewest digits that read back as the same double: 0.1 succeeds at precision 1, and 17
  // digits are enough for any finite value. NaN never compares equal, so the loop runs out and the
  // last text is used.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, d);
    if (std::strtod(text, nullptr) == d) break;
  }
  *out += text;
}

void write_string(std::string* out, value_handle h) {
  uint32_t length;
  const char* text = string_text(h, &length);
  char quote = (cell_as<string_cell>(h)->flags & string_flag_template) ? '`' : '"';
  *out += quote;
  // Runs by the stored length, so a NUL inside the string does not end the output.
  for (uint32_t i = 0; i < length; i++) {
    char c = text[i];
    if (c == '\n') {
      *out += "\\n";
    } else if (c == '\t') {
      *out += "\\t";
    } else if (c == '\r') {
      *out += "\\r";
    } else {
      // Just the quote in use is escaped: a double quote inside a template stays as it is.
      if (c == quote || c == '\\') *out += '\\';
      *out += c;
    }
  }
  *out += quote;
}

// Puts a blank before each item, so it can follow a head word directly and adds nothing for an
// empty list; write_group separates items instead and prints () when empty.
void write_list(std::string* out, const uint32_t* items, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    *out += ' ';
    write(out, items[i]);
  }
}

void write_group(std::string* out, const uint32_t* items, uint32_t n) {
  *out += '(';
  for (uint32_t i = 0; i < n; i++) {
    if (i) *out += ' ';
    write(out, items[i]);
  }
  *out += ')';
}

// Unpacks the block argument_block_create builds: the count in word 0, then the arguments.
const uint32_t* argument_block(uint32_t b, uint32_t* n) {
  const uint32_t* words = block_as<uint32_t>(b);
  *n = words[0];
  return words + 1;
}

void write_for(std::string* out, const uint32_t* ops) {
  const uint32_t* items = block_as<uint32_t>(ops[0]);
  // One block holds the init items, a single middle item and the step items, with both counts
  // packed in ops[1]. For 0x00020001, items 0 and 1 are init, item 2 is the middle one and item 3
  // the step.
  uint32_t n_init = ops[1] >> 16;
  uint32_t n_step = ops[1] & 0xFFFF;
  *out += ' ';
  write_group(out, items, n_init);
  *out += ' ';
  write(out, items[n_init]);
  *out += ' ';
  write_group(out, items + n_init + 1, n_step);
  *out += ' ';
  write(out, ops[2]);
}

void write_try(std::string* out, const uint32_t* ops, uint32_t n) {
  *out += ' ';
  write(out, ops[0]);
  if (ops[1] != 0) {
    const auto* record = block_as<catch_record>(ops[1]);
    *out += " (catch ";
    *out += atom_text(record->name);
    *out += ' ';
    write(out, record->block);
    *out += ')';
  }
  // The third operand exists just when there is a finally part, so the operand count is tested
  // before ops[2] is read.
  if (n == 3) {
    *out += " (finally ";
    write(out, ops[2]);
    *out += ')';
  }
}

void write_switch(std::string* out, const uint32_t* ops) {
  *out += ' ';
  write(out, ops[0]);
  const auto* table = block_as<case_entry>(ops[1]);
  // Entry 0 is a header with the number of entries and of statements, and entry 1 holds the
  // default's index. Cases therefore start at 2: with 4 entries there are two cases, in table[2]
  // and table[3].
  uint32_t entries = table[0].value;
  uint32_t statements = table[0].index;
  char index[16];
  for (uint32_t i = 2; i < entries; i++) {
    *out += " (case ";
    write(out, table[i].value);
    std::snprintf(index, sizeof index, " @%u)", table[i].index);
    *out += index;
  }
  if (ops[3] != 0) {
    std::snprintf(index, sizeof index, " (default @%u)", table[1].index);
    *out += index;
  }
  *out += " (stmts";
  write_list(out, block_as<uint32_t>(ops[2]), statements);
  *out += ')';
}

void write_node(std::string* out, value_handle h) {
  const op_node* node = cell_as<op_node>(h);
  uint32_t n = node_operand_count(node);
  const uint32_t* ops = node_operands(node);
  *out += '(';
  *out += opcode_text(node->opcode);
  switch (node->opcode) {
    case op_call:
    case op_new_: {
      uint32_t count;
      // The second operand is a block handle, not a value, so passing it to write would misread
      // it.
      const uint32_t* args = argument_block(ops[1], &count);
      *out += ' ';
      write(out, ops[0]);
      write_list(out, args, count);
      break;
    }
    case op_for_:
      write_for(out, ops);
      break;
    case op_for_of:
    case op_for_in: {
      static const char* const kinds[] = {"let", "const", "var"};
      *out += ' ';
      *out += ops[3] < 3 ? kinds[ops[3]] : "?";
      // Just the first three operands are values; the fourth is the declaration kind printed
      // above.
      write_list(out, ops, 3);
      break;
    }
    case op_try_:
      write_try(out, ops, n);
      break;
    case op_switch_:
      write_switch(out, ops);
      break;
    default:
      write_list(out, ops, n);
  }
  *out += ')';
}

void write_function(std::string* out, value_handle h) {
  const function_cell* f = cell_as<function_cell>(h);
  // Handle 0 can be a real block: the counts tell whether there is one.
  bool has_names = f->param_count + f->local_count > 0;
  // Parameters come first in the block and locals follow, so with two parameters the first local
  // is names[2]. When both counts are 0, names is null and neither loop touches it.
  const uint32_t* names = has_names ? block_as<uint32_t>(f->names) : nullptr;
  *out += "(function ";
  write_group(out, names, f->param_count);
  *out += " (";
  for (uint32_t i = 0; i < f->local_count; i++) {
    if (i) *out += ' ';
    *out += atom_text(names[f->param_count + i]);
  }
  *out += ") ";
  write(out, f->body);
  *out += ')';
}

void write(std::string* out, value_handle h) {
  char text[32];
  switch (kind_of(h)) {
    case value_kind::name:
      *out += atom_text(h & 0x00FFFFFF);
      return;
    case value_kind::integer:
      std::snprintf(text, sizeof text, "%d", integer_value(h));
      *out += text;
      return;
    case value_kind::float_:
      write_float(out, float_value(h));
      return;
    case value_kind::string:
      write_string(out, h);
      return;
    case value_kind::array: {
      const array_cell* a = cell_as<array_cell>(h);
      *out += '[';
      const uint32_t* elements = block_as<uint32_t>(a->elements);
      for (uint32_t i = 0; i < a->count; i++) {
        if (i) *out += ' ';
        write(out, elements[i]);
      }
      *out += ']';
      return;
    }
    case value_kind::hash: {
      const hash_cell* c = cell_as<hash_cell>(h);
      const value_pair* pairs = block_as<value_pair>(c->pairs);
      *out += '{';
      for (uint32_t i = 0; i < c->count; i++) {
        if (i) *out += ' ';
        *out += atom_text(pairs[i].key);
        *out += ':';
        write(out, pairs[i].value);
      }
      *out += '}';
      return;
    }
    case value_kind::op_node:
      write_node(out, h);
      return;
    case value_kind::function:
      write_function(out, h);
      return;
    case value_kind::regexp:
      *out += "/regexp/";
      return;
    default:
      // Kinds without a form of their own print as ? and their number, so an unexpected value
      // shows up in the text instead of stopping the output.
      std::snprintf(text, sizeof text, "?%u", static_cast<unsigned>(kind_of(h)));
      *out += text;
  }
}

}  // namespace

std::string tree_text(value_handle h) {
  std::string out;
  write(&out, h);
  return out;
}

}  // namespace zolk

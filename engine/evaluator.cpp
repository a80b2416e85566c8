// The evaluator core: the opcode table, values that are no op_nodes, literal
// evaluation, the truth test and the evaluation-order operators.
#include "engine/evaluator.h"

#include "builtins/date_values.h"
#include "builtins/eval_text.h"
#include "builtins/globals.h"
#include "builtins/regexp_compiler.h"
#include "builtins/uri_coding.h"
#include "database/connections.h"
#include "database/redis/redis_statements.h"
#include "database/relational.h"
#include "engine/arithmetic.h"
#include "engine/calls.h"
#include "engine/comparison.h"
#include "engine/control_flow.h"
#include "engine/opcodes.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "host/reply_encoding.h"

namespace zolk {

namespace {

constexpr opcode_table_type make_opcode_table() {
  opcode_table_type t{};
  for (auto& entry : t) entry = ops::op_unbuilt;
  t[op_nop] = ops::op_nop;
  t[op_colon] = ops::op_nop;
  t[op_comma_op] = ops::op_nop;
  t[op_typeof] = ops::op_typeof;
  t[op_instanceof] = ops::op_instanceof;
  t[op_not_] = ops::op_not;
  t[op_logical_and] = ops::op_logical_and;
  t[op_logical_or] = ops::op_logical_or;
  t[op_eq] = ops::op_eq;
  t[op_strict_eq] = ops::op_strict_eq;
  t[op_ne] = ops::op_ne;
  t[op_strict_ne] = ops::op_strict_ne;
  t[op_ge] = ops::op_ge;
  t[op_gt] = ops::op_gt;
  t[op_le] = ops::op_le;
  t[op_lt] = ops::op_lt;
  t[op_add] = ops::op_add;
  t[op_sub] = ops::op_sub;
  t[op_mul] = ops::op_mul;
  t[op_div] = ops::op_div;
  t[op_mod] = ops::op_mod;
  t[op_pow] = ops::op_pow;
  t[op_bitand] = ops::op_bitand;
  t[op_bitor] = ops::op_bitor;
  t[op_bitxor] = ops::op_bitxor;
  t[op_bitnot] = ops::op_bitnot;
  t[op_shl] = ops::op_shl;
  t[op_sar] = ops::op_sar;
  t[op_shr] = ops::op_shr;
  t[op_conditional] = ops::op_conditional;
  t[op_comma] = ops::op_comma;
  t[op_call] = ops::op_call;
  t[op_new_] = ops::op_new;
  t[op_sendToFront] = ops::op_sendToFront;
  t[op_openDb] = ops::op_openDb;
  t[op_closeDb] = ops::op_closeDb;
  t[op_execute] = ops::op_execute;
  t[op_select] = ops::op_select;
  t[op_selectExists] = ops::op_selectExists;
  t[op_selectHash] = ops::op_selectHash;
  t[op_selectInto] = ops::op_selectInto;
  t[op_redis_command] = ops::op_redis_command;
  t[op_redis_execute] = ops::op_redis_execute;
  t[op_alertToFront] = ops::op_alertToFront;
  t[op_post_increment] = ops::op_post_increment;
  t[op_post_decrement] = ops::op_post_decrement;
  t[op_pre_increment] = ops::op_pre_increment;
  t[op_pre_decrement] = ops::op_pre_decrement;
  t[op_assign] = ops::op_assign;
  t[op_add_assign] = ops::op_add_assign;
  t[op_sub_assign] = ops::op_sub_assign;
  t[op_mul_assign] = ops::op_mul_assign;
  t[op_div_assign] = ops::op_div_assign;
  t[op_mod_assign] = ops::op_mod_assign;
  t[op_bitand_assign] = ops::op_bitand_assign;
  t[op_bitor_assign] = ops::op_bitor_assign;
  t[op_bitxor_assign] = ops::op_bitxor_assign;
  t[op_index] = ops::op_index;
  t[op_property] = ops::op_property;
  t[op_var] = ops::stmt_var;
  t[op_let] = ops::stmt_let;
  t[op_const_] = ops::stmt_const;
  t[op_if_] = ops::stmt_if;
  t[op_while_] = ops::stmt_while;
  t[op_do_] = ops::stmt_do_while;
  t[op_for_] = ops::stmt_for;
  t[op_for_of] = ops::stmt_for_of;
  t[op_for_in] = ops::stmt_for_in;
  t[op_try_] = ops::stmt_try;
  t[op_throw_] = ops::stmt_throw;
  t[op_block] = ops::stmt_block;
  t[op_break_] = ops::stmt_break;
  t[op_continue_] = ops::stmt_continue;
  t[op_return_] = ops::stmt_return;
  t[op_switch_] = ops::stmt_switch;
  t[op_Date] = ops::date_new;
  t[op_Number] = ops::builtin_Number;
  t[op_String] = ops::builtin_String;
  t[op_decodeURI] = ops::op_decodeURI;
  t[op_decodeURIComponent] = ops::op_decodeURIComponent;
  t[op_encodeURI] = ops::op_encodeURI;
  t[op_encodeURIComponent] = ops::op_encodeURIComponent;
  t[op_parseFloat] = ops::op_parseFloat;
  t[op_parseInt] = ops::op_parseInt;
  t[op_eval] = ops::op_eval;
  t[op_Exception] = ops::builtin_Exception;
  t[op_Integer] = ops::op_Integer;
  t[op_Float] = ops::op_Float;
  t[op_Error] = ops::builtin_Exception;
  t[op_Array] = ops::op_Array;
  t[op_RegExp] = regexp_new;
  t[op_dbg_forbidden] = ops::dbg_eval_forbidden;
  return t;
}

#ifdef ZOLK_DEBUGGER
// Declarations, loops, try, throw, jumps, blocks, calls, new, typeof and
// instanceof, the database, output and side-effect statements, Error and
// Exception.
constexpr bool debugger_may_run(int op) {
  return !(op == 105 || op == 106 || (op >= 141 && op <= 143) || (op >= 148 && op <= 158) ||
           op == 160 || (op >= 162 && op <= 170) || (op >= 180 && op <= 184) || op == 188 ||
           (op >= 192 && op <= 227));
}

constexpr opcode_table_type make_debug_opcode_table() {
  opcode_table_type t = make_opcode_table();
  for (int op = opcode_first; op <= opcode_last; op++)
    if (!debugger_may_run(op)) t[op] = ops::dbg_eval_forbidden;
  return t;
}
#endif

int needs_evaluation(value_handle v, uint32_t depth);

int literal_is_dynamic(value_handle h, uint32_t depth) {
  if (depth > value_nesting_limit) raise_nesting_error();
  switch (kind_of(h)) {
    case value_kind::array: {
      auto* a = cell_as<array_cell>(h);
      const uint32_t* e = block_as<uint32_t>(a->elements);
      for (uint32_t i = 0; i < a->count; i++)
        if (needs_evaluation(e[i], depth)) return 1;
      return 0;
    }
    case value_kind::assoc: {
      auto* a = cell_as<assoc_cell>(h);
      const value_pair* p = block_as<value_pair>(a->pairs);
      for (uint32_t i = 0; i < a->count; i++)
        if (needs_evaluation(p[i].value, depth)) return 1;
      return 0;
    }
    case value_kind::hash: {
      auto* hc = cell_as<hash_cell>(h);
      const value_pair* p = block_as<value_pair>(hc->pairs);
      for (uint32_t i = 0; i < hc->count; i++)
        if (needs_evaluation(p[i].value, depth)) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

int needs_evaluation(value_handle v, uint32_t depth) {
  switch (kind_of(v)) {
    case value_kind::name:
    case value_kind::op_node:
    case value_kind::unused:
    case value_kind::integer_key:
      return 1;
    case value_kind::string:
      return (cell_as<string_cell>(v)->flags & string_flag_template) != 0;
    case value_kind::array:
    case value_kind::assoc:
    case value_kind::hash:
      return literal_is_dynamic(v, depth + 1);
    default:
      return 0;
  }
}

value_handle build_literal(value_handle h, uint32_t depth);

// An element of a literal being built: nested literals by the same rules,
// values that eval_value refuses kept as they are, the rest evaluated.
value_handle literal_element(value_handle v, uint32_t depth) {
  switch (kind_of(v)) {
    case value_kind::sql_object:
    case value_kind::connection:
    case value_kind::unused:
    case value_kind::integer_key:
      return v;
    case value_kind::array:
    case value_kind::assoc:
    case value_kind::hash:
      return literal_is_dynamic(v, depth) ? build_literal(v, depth) : v;
    default:
      return eval_value(v);
  }
}

// The new value is made first and filled in order, each element held as it
// is evaluated. The source is read anew for every element: evaluating one
// may change the literal (an element pushed, its block moved).
value_handle build_array(value_handle h, uint32_t depth) {
  uint32_t n = cell_as<array_cell>(h)->count;
  value_handle result;
  auto* a = reinterpret_cast<array_cell*>(cell_alloc(value_kind::array, &result, 0));
  void* block;
  a->elements = block_alloc(static_cast<int32_t>((n + 10) * 4), &block);
  a->capacity = n + 10;
  for (uint32_t i = 0; i < n && i < cell_as<array_cell>(h)->count; i++) {
    value_handle v = literal_element(block_as<uint32_t>(cell_as<array_cell>(h)->elements)[i], depth);
    auto* built = cell_as<array_cell>(result);
    block_as<uint32_t>(built->elements)[i] = value_retain(v);
    built->count = i + 1;
  }
  return result;
}

// Associative arrays and Hashes: pairs with the keys copied.
value_handle build_pairs(value_handle h, uint32_t depth) {
  value_kind kind = kind_of(h);
  auto pairs_of = [kind](value_handle c) {
    return kind == value_kind::hash ? cell_as<hash_cell>(c)->pairs : cell_as<assoc_cell>(c)->pairs;
  };
  auto count_of = [kind](value_handle c) -> uint32_t {
    return kind == value_kind::hash ? cell_as<hash_cell>(c)->count : cell_as<assoc_cell>(c)->count;
  };
  uint32_t n = count_of(h);
  value_handle result;
  value_cell* cell = cell_alloc(kind, &result, 0);
  void* block;
  block_handle pairs = block_alloc(static_cast<int32_t>((n + 10) * 8), &block);
  if (kind == value_kind::hash) {
    auto* hc = reinterpret_cast<hash_cell*>(cell);
    hc->pairs = pairs;
    hc->capacity = static_cast<uint16_t>(n + 10);
  } else {
    auto* a = reinterpret_cast<assoc_cell*>(cell);
    a->pairs = pairs;
    a->capacity = n + 10;
  }
  for (uint32_t i = 0; i < n && i < count_of(h); i++) {
    value_pair p = block_as<value_pair>(pairs_of(h))[i];
    value_handle v = literal_element(p.value, depth);
    block_as<value_pair>(pairs_of(result))[i] = {p.key, value_retain(v)};
    if (kind == value_kind::hash)
      cell_as<hash_cell>(result)->count = static_cast<uint16_t>(i + 1);
    else
      cell_as<assoc_cell>(result)->count = i + 1;
  }
  return result;
}

value_handle build_literal(value_handle h, uint32_t depth) {
  if (depth >= value_nesting_limit) raise_nesting_error();
  return kind_of(h) == value_kind::array ? build_array(h, depth + 1) : build_pairs(h, depth + 1);
}

const char* refused_kind_text(value_kind k) {
  return k == value_kind::sql_object ? "SQL_Object" : "DB_Connection";
}

}  // namespace

opcode_table_type opcode_table = make_opcode_table();
#ifdef ZOLK_DEBUGGER
opcode_table_type debug_opcode_table = make_debug_opcode_table();
opcode_handler dbg_dispatch = nullptr;
#endif

void raise_nesting_error() {
  raise_eval_error(value_nesting_error, "データの入れ子が深すぎます");
}

value_handle eval_value_other(value_handle h) {
  switch (kind_of(h)) {
    case value_kind::string:
      if (cell_as<string_cell>(h)->flags & string_flag_template) return eval_template_string(h);
      return h;
    case value_kind::array:
      return array_literal_is_dynamic(h) ? eval_array_literal(h) : h;
    case value_kind::assoc:
      return assoc_literal_is_dynamic(h) ? eval_assoc_literal(h) : h;
    case value_kind::hash:
      return hash_literal_is_dynamic(h) ? eval_hash_literal(h) : h;
    case value_kind::sql_object:
    case value_kind::connection:
      raise_eval_error(2015, "評価式不正 '%s'", text_snippet(refused_kind_text(kind_of(h)), 120));
    case value_kind::unused:
    case value_kind::integer_key:
      raise_eval_error(2522, "データの型不正");
    default:
      return h;
  }
}

int array_literal_is_dynamic(value_handle h) { return literal_is_dynamic(h, 0); }
int assoc_literal_is_dynamic(value_handle h) { return literal_is_dynamic(h, 0); }
int hash_literal_is_dynamic(value_handle h) { return literal_is_dynamic(h, 0); }

value_handle eval_array_literal(value_handle h) { return build_literal(h, 0); }
value_handle eval_assoc_literal(value_handle h) { return build_literal(h, 0); }
value_handle eval_hash_literal(value_handle h) { return build_literal(h, 0); }

int value_truthy(value_handle h) {
  switch (kind_of(h)) {
    case value_kind::name:
      return h == h_true;
    case value_kind::integer:
      return cell_as<integer_cell>(h)->value != 0;
    case value_kind::float_:
      return cell_as<float_cell>(h)->value != 0.0;  // a NaN is true
    case value_kind::string:
      return cell_as<string_cell>(h)->length != 0;
    case value_kind::array:
    case value_kind::assoc:
      return cell_as<array_cell>(h)->count != 0;
    case value_kind::hash:
      return cell_as<hash_cell>(h)->count != 0;
    case value_kind::unused:
    case value_kind::integer_key:
      return 0;
    default:
      return 1;  // SQL_Object, Connection, Date, error, RegExp, operation, function
  }
}


namespace ops {

value_handle op_unbuilt(op_node* node) {
  raise_eval_error(2000, "この命令は使用できません(%d %s)", node->opcode, opcode_text(node->opcode));
}

value_handle op_nop(op_node*) { return h_undefined; }

value_handle dbg_eval_forbidden(op_node*) { raise_eval_error(1860, "デバッグでのEVALエラー"); }

value_handle op_logical_and(op_node* node) {
  uint32_t n = node_operand_count(node);
  for (uint32_t i = 0; i < n; i++)
    if (!eval_truthy(node_operands(node)[i])) return h_false;
  return h_true;
}

value_handle op_logical_or(op_node* node) {
  uint32_t n = node_operand_count(node);
  for (uint32_t i = 0; i < n; i++)
    if (eval_truthy(node_operands(node)[i])) return h_true;
  return h_false;
}

value_handle op_conditional(op_node* node) {
  if (node_operand_count(node) < 3) raise_eval_error(2000, "malformed ?: node");
  const uint32_t* operands = node_operands(node);
  return eval_value(eval_truthy(operands[0]) ? operands[1] : operands[2]);
}

value_handle op_comma(op_node* node) {
  uint32_t n = node_operand_count(node);
  if (n == 1) return eval_value(node_operands(node)[0]);  // a group: (a)
  value_handle result = h_undefined;
  for (uint32_t i = 0; i < n; i++) {
    value_discard(result);
    result = eval_value(node_operands(node)[i]);
  }
  return result;
}

}  // namespace ops

}  // namespace zolk

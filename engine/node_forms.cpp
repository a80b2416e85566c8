// The operand forms of the opcodes, as the parser builds their nodes.
#include "engine/node_forms.h"

#include <initializer_list>

#include "engine/opcodes.h"

namespace zolk {

namespace {

using f = operand_form;
// Open upper bound of the chain and list nodes. It stays one below 255, which in max_operands
// marks a block node of any count.
constexpr uint8_t any = 254;

struct form_table {
  node_form forms[opcode_count];

  // The two counts overwrite whatever the caller put in form, so callers write 0, 0 there as
  // fillers. An omitted form leaves all four operands as operand_form::value, the zero enumerator.
  // An opcode outside the table would stop compilation, because the table is built in a constant
  // expression.
  constexpr void set(uint8_t opcode, uint8_t min, uint8_t max, node_form form = {}) {
    form.min_operands = min;
    form.max_operands = max;
    forms[opcode - opcode_first] = form;
  }
  constexpr void range(uint8_t first, uint8_t last, uint8_t min, uint8_t max) {
    // Both ends are included, and every opcode numbered between them is set, so a range depends on
    // the numbering in the opcode list.
    for (int op = first; op <= last; op++) set(static_cast<uint8_t>(op), min, max);
  }

  constexpr form_table() : forms() {
    // Later calls replace earlier entries, so the widest form comes first. op_nop, op_comma,
    // op_Array, op_unused190 and op_dbg_forbidden are not set again and keep 0 to 254 value
    // operands.
    range(opcode_first, opcode_last, 0, any);
    range(op_post_increment, op_typeof, 1, 1);
    range(op_instanceof, op_instanceof, 2, 2);
    range(op_not_, op_not_, 1, 1);
    // Opcodes 108 to 134 cover comparisons and assignments as well as arithmetic. The loop below
    // must follow this call, or its chain operators would fall back to exactly two operands.
    range(op_logical_and, op_bitxor, 2, 2);
    // Chains of one operator are one node: a + b + c is [a, b, c].
    for (uint8_t op : {op_logical_and, op_logical_or, op_add, op_sub, op_mul, op_div, op_mod, op_bitand, op_bitor,
                       op_bitxor})
      set(op, 2, any);
    range(op_bitnot, op_bitnot, 1, 1);
    range(op_shl, op_shr, 2, 2);
    set(op_conditional, 3, 3);
    set(op_colon, 2, 2);
    range(op_var, op_const_, 1, any);
    range(op_index, op_property, 2, 2);
    set(op_comma_op, 2, any);
    set(op_if_, 2, 3);
    range(op_while_, op_do_, 2, 2);
    set(op_for_, 3, 3, {0, 0, {f::for_items, f::number, f::value, f::value}});
    set(op_for_of, 4, 4, {0, 0, {f::atom, f::value, f::value, f::number}});
    set(op_for_in, 4, 4, {0, 0, {f::atom, f::value, f::value, f::number}});
    set(op_try_, 2, 3, {0, 0, {f::value, f::catch_record, f::value, f::value}});
    set(op_throw_, 1, 1);
    set(op_block, 0, 255);
    range(op_break_, op_continue_, 0, 0);
    set(op_return_, 0, 1);
    set(op_call, 2, 2, {0, 0, {f::value, f::argument_block, f::value, f::value}});
    set(op_new_, 2, 2, {0, 0, {f::value, f::argument_block, f::value, f::value}});
    set(op_pow, 2, 2);
    set(op_switch_, 4, 4, {0, 0, {f::value, f::case_table, f::statements, f::number}});
    set(op_sendToFront, 1, 2);
    set(op_alertToFront, 1, 1);
    range(op_Number, op_String, 0, 1);
    range(op_decodeURI, op_parseFloat, 1, 1);
    set(op_parseInt, 0, 2);
    set(op_eval, 1, 1);
    range(op_Integer, op_Float, 0, 1);
    set(op_Date, 0, 7);
    set(op_RegExp, 1, 2);
    set(op_Error, 1, 2);
    set(op_Exception, 1, 2);
    // The built-in statements, with the argument counts their parsers take.
    set(op_record_map, 3, 3);
    set(op_record_hash, 2, 3);
    set(op_redis_command, 2, 3);
    set(op_redis_aggregate, 3, 4);
    set(op_redis_keys, 2, 3);
    set(op_redis_get, 2, 3);
    set(op_redis_execute, 4, 4);
    set(op_redis_delete, 2, 3);
    range(op_redis_lremove, op_redis_linsert, 3, 3);
    set(op_openDb, 3, 3);
    set(op_closeDb, 1, 2);
    set(op_execute, 2, 3);
    range(op_select, op_selectHash, 2, 2);
    set(op_selectInto, 3, any);
    range(op_selectToFront, op_selectHashToFront, 3, 3);
    set(op_selectExists, 2, 2);
    set(op_sql_aggregate, 3, 4);
    // Only 212 and 213 lie in this range; op_mongo_find_hash is 206 and has its own entry.
    range(op_mongo_find, op_mongo_count, 2, 3);
    set(op_mongo_insert, 3, 4);
    range(op_mongo_update_one, op_mongo_update_many, 4, 5);
    range(op_mongo_delete_one, op_mongo_delete_many, 3, 4);
    set(op_mongo_drop_collection, 2, 2);
    set(op_mongo_transaction, 1, 3);
    set(op_mongo_rename_collection, 3, 3);
    range(op_mongo_collection_name, op_mongo_get_collection, 2, 2);
    set(op_mongo_use_db, 2, 2);
    set(op_mongo_current_db, 1, 1);
    set(op_mongo_drop_db, 2, 2);
    set(op_mongo_collection_names, 1, 2);
    set(op_mongo_get_database, 2, 2);
    range(op_mongo_rollback, op_mongo_commit, 1, 1);
    set(op_mongo_find_hash, 2, 3);
    set(op_mongo_aggregate, 3, 4);
    range(op_mongo_create_collection, op_mongo_exists_collection, 2, 2);
    range(op_mongoc_read_command, op_mongoc_write_command, 2, 3);
  }
};

constexpr form_table table;

}  // namespace

// The index is not checked, so the opcode must be 100 to 228. For example op_add, 118, reads
// forms[18], which holds 2 to 254 operands. The reference points into the constant table and stays
// valid for the whole run.
const node_form& node_form_of(uint8_t opcode) { return table.forms[opcode - opcode_first]; }

}  // namespace zolk

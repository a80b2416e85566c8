// The opcode table: the one place that joins each opcode to its handler,
// whichever layer the handler lives in (the engine's operators and
// statements, the built-in functions, the database statements, the host's
// output statements), the drivers of the database kinds, and the debugging
// build's table of what a debugger evaluation may run.
#include "builtins/date_values.h"
#include "builtins/eval_text.h"
#include "builtins/globals.h"
#include "builtins/regexp_compiler.h"
#include "builtins/uri_coding.h"
#include "database/connections.h"
#include "database/driver_dispatch.h"
#include "database/mongo/mongo_aggregate.h"
#include "database/mongo/mongo_bson.h"
#include "database/mongo/mongo_collections.h"
#include "database/mongo/mongo_commands.h"
#include "database/mongo/mongo_databases.h"
#include "database/mongo/mongo_driver.h"
#include "database/mongo/mongo_find.h"
#include "database/mongo/mongo_transaction.h"
#include "database/mongo/mongo_write.h"
#include "database/mongo/mongo_update.h"
#include "database/redis/redis_command_run.h"
#include "database/redis/redis_connect.h"
#include "database/redis_aggregate.h"
#include "database/redis_key_statements.h"
#include "database/redis_read_statements.h"
#include "database/redis_road.h"
#include "database/redis_statements.h"
#include "database/record_statements.h"
#include "database/relational.h"
#include "database/sql_aggregate.h"
#include "database/oci/oci_driver.h"
#include "database/odbc/odbc_driver.h"
#include "database/postgres/pgsql_driver.h"
#include "database/sqlite/sqlite_driver.h"
#include "engine/arithmetic.h"
#include "engine/calls.h"
#include "engine/comparison.h"
#include "engine/control_flow.h"
#include "engine/evaluator.h"
#include "engine/opcodes.h"
#include "engine/places.h"
#include "host/front_selects.h"
#include "host/front_statements.h"

namespace zolk {

namespace {

// Builds the dispatch tables by value in constexpr functions, so that an opcode is an index
// straight to its handler. The ordinary table is filled with a fallback and then overwritten entry
// by entry; the debugging table is a copy of it with the disallowed entries replaced. An opcode
// added to the language needs a line here, and a second line for the same opcode would silently
// win over the first. The driver array and the pointers after the tables join the database code to
// its implementations in the same way, by plain addresses with no registration step at run time.
constexpr opcode_table_type make_opcode_table() {
  opcode_table_type t{};
  // Must come before the assignments, which it would otherwise wipe out. An opcode with no line
  // below then leads to op_unbuilt instead of a null pointer, so dispatch needs no null test.
  for (auto& entry : t) entry = ops::op_unbuilt;
  t[op_nop] = ops::op_nop;
  // op_colon and op_comma_op share the handler of op_nop. The comma operator that is evaluated has
  // its own opcode, op_comma, further down.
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
  t[op_redis_get] = ops::op_redis_get;
  t[op_redis_aggregate] = ops::op_redis_aggregate;
  t[op_redis_execute] = ops::op_redis_execute;
  t[op_redis_keys] = ops::op_redis_keys;
  t[op_redis_delete] = ops::op_redis_delete;
  t[op_redis_lremove] = ops::op_redis_lremove;
  t[op_redis_linsert] = ops::op_redis_linsert;
  t[op_record_hash] = ops::op_record_hash;
  t[op_record_map] = ops::op_record_map;
  t[op_selectToFront] = ops::op_selectToFront;
  t[op_selectHashToFront] = ops::op_selectHashToFront;
  t[op_sql_aggregate] = ops::op_sql_aggregate;
  t[op_mongo_aggregate] = ops::op_mongo_aggregate;
  t[op_mongo_find] = ops::op_mongo_find;
  t[op_mongo_find_hash] = ops::op_mongo_find_hash;
  t[op_mongo_count] = ops::op_mongo_count;
  t[op_mongo_insert] = ops::op_mongo_insert;
  t[op_mongo_delete_one] = ops::op_mongo_delete_one;
  t[op_mongo_delete_many] = ops::op_mongo_delete_many;
  t[op_mongo_update_one] = ops::op_mongo_update_one;
  t[op_mongo_update_many] = ops::op_mongo_update_many;
  t[op_mongo_collection_name] = ops::op_mongo_collection_name;
  t[op_mongo_get_collection] = ops::op_mongo_get_collection;
  t[op_mongo_rename_collection] = ops::op_mongo_rename_collection;
  t[op_mongo_transaction] = ops::op_mongo_transaction;
  t[op_mongo_use_db] = ops::op_mongo_use_db;
  t[op_mongo_drop_db] = ops::op_mongo_drop_db;
  t[op_mongo_current_db] = ops::op_mongo_current_db;
  t[op_mongo_get_database] = ops::op_mongo_get_database;
  t[op_mongo_collection_names] = ops::op_mongo_collection_names;
  t[op_mongo_rollback] = ops::op_mongo_rollback;
  t[op_mongo_commit] = ops::op_mongo_commit;
  t[op_mongo_create_collection] = ops::op_mongo_create_collection;
  t[op_mongo_exists_collection] = ops::op_mongo_exists_collection;
  t[op_mongoc_read_command] = ops::op_mongoc_read_command;
  t[op_mongoc_write_command] = ops::op_mongoc_write_command;
  t[op_mongo_drop_collection] = ops::op_mongo_drop_collection;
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
  // Statements sit in the same table as operators, so both are reached by the same indexing and
  // their handlers must share one signature.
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
  // The same handler as op_Exception: the two opcodes differ in the table only by their index.
  t[op_Error] = ops::builtin_Exception;
  t[op_Array] = ops::op_Array;
  // This handler is named without ops::, unlike the other entries.
  t[op_RegExp] = regexp_new;
  // Set in the ordinary table as well, so this opcode leads to the refusing handler whichever of
  // the two tables is used.
  t[op_dbg_forbidden] = ops::dbg_eval_forbidden;
  return t;
}

#ifdef ZOLK_DEBUGGER
constexpr opcode_table_type make_debug_opcode_table() {
  // Starting from the finished table keeps the two in step: a handler changed above changes here
  // too, and an opcode with no handler still leads to op_unbuilt if the debugger may run it.
  opcode_table_type t = make_opcode_table();
  // Both ends are included. The choice is made here once per opcode, so dispatch through this
  // table needs no further permission test. An opcode for which debugger_may_run is false is
  // refused even when the ordinary table has a handler for it.
  for (int op = opcode_first; op <= opcode_last; op++)
    if (!debugger_may_run(op)) t[op] = ops::dbg_eval_forbidden;
  return t;
}
#endif

}  // namespace

// The initialiser is a constant expression made of function addresses, so the table is filled
// before dynamic initialisation starts, and start-up code in other units can already use it.
opcode_table_type opcode_table = make_opcode_table();

// Indexed by database kind, so the order must follow the numbering of the kinds. Kind 0 has no
// driver, and a caller must rule it out before following the pointer. Kinds 1 and 3 share the ODBC
// driver, so the driver's address alone does not tell which of the two a connection has.
const db_driver* const db_drivers[db_kind_count] = {nullptr,       &odbc_driver,   &oci_driver,
                                                    &odbc_driver,  &pgsql_driver,  &sqlite_driver,
                                                    &mongo_driver, &redis_driver};
// The Redis driver's road for the Redis statements.
const redis_road_operations* const redis_road = &redis_driver_road;
// A constant pointer to the built-in function, so code that calls through it need not name the
// function itself. The parameter types must match those of date_from_time exactly, or this line
// does not compile.
value_handle (*const mongo_date_from_time)(int64_t, uint8_t, int32_t) = date_from_time;
#ifdef ZOLK_DEBUGGER
// A separate table rather than a flag tested in the handlers: ordinary evaluation keeps using
// opcode_table and pays nothing for the debugger's restrictions.
opcode_table_type debug_opcode_table = make_debug_opcode_table();
#endif

}  // namespace zolk

// The opcodes of op_nodes, listed once with their facts:
//   X(id, number, text, step point, debugger evaluation)
// text       the operator or statement as the tree printer shows it
// step point `step`: the debugger may stop before a node of it; `none`: never
// debugger   `runs`: an expression the debugger evaluates may contain it;
//            `refused`: it raises 1860 there (declarations, loops, jumps,
//            calls, output, the database and other side effects)
// The handlers are joined to the opcodes above the engine (host/opcode_table.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace zolk {

// Each user passes a macro as X and gets one expansion per row: the enum and the fact rows below,
// and the switch in opcode_text. The numbers must rise without gaps, because the tables are
// indexed by number minus 100 and the operand forms are assigned over ranges of neighbouring
// numbers. Moving an opcode to another number can therefore put it inside a different range. A
// number used twice stops opcode_text from compiling, since its switch would have two equal cases.
#define ZOLK_OPCODES(X) \
  X(nop,                     100, "nop",                     none, runs) \
  X(post_increment,          101, "x++",                     step, runs) \
  X(post_decrement,          102, "x--",                     step, runs) \
  X(pre_increment,           103, "++x",                     step, runs) \
  X(pre_decrement,           104, "--x",                     step, runs) \
  X(typeof,                  105, "typeof",                  none, refused) \
  X(instanceof,              106, "instanceof",              none, refused) \
  X(not_,                    107, "!",                       none, runs) \
  X(logical_and,             108, "&&",                      none, runs) \
  X(logical_or,              109, "||",                      none, runs) \
  X(eq,                      110, "==",                      none, runs) \
  X(strict_eq,               111, "===",                     none, runs) \
  X(ne,                      112, "!=",                      none, runs) \
  X(strict_ne,               113, "!==",                     none, runs) \
  X(ge,                      114, ">=",                      none, runs) \
  X(gt,                      115, ">",                       none, runs) \
  X(le,                      116, "<=",                      none, runs) \
  X(lt,                      117, "<",                       none, runs) \
  X(add,                     118, "+",                       none, runs) \
  X(sub,                     119, "-",                       none, runs) \
  X(mul,                     120, "*",                       none, runs) \
  X(div,                     121, "/",                       none, runs) \
  X(mod,                     122, "%",                       none, runs) \
  X(assign,                  123, "=",                       step, runs) \
  X(add_assign,              124, "+=",                      step, runs) \
  X(sub_assign,              125, "-=",                      step, runs) \
  X(mul_assign,              126, "*=",                      step, runs) \
  X(div_assign,              127, "/=",                      step, runs) \
  X(mod_assign,              128, "%=",                      step, runs) \
  X(bitand_assign,           129, "&=",                      step, runs) \
  X(bitor_assign,            130, "|=",                      step, runs) \
  X(bitxor_assign,           131, "^=",                      step, runs) \
  X(bitand,                  132, "&",                       none, runs) \
  X(bitor,                   133, "|",                       none, runs) \
  X(bitxor,                  134, "^",                       none, runs) \
  X(bitnot,                  135, "~",                       none, runs) \
  X(shl,                     136, "<<",                      none, runs) \
  X(sar,                     137, ">>",                      none, runs) \
  X(shr,                     138, ">>>",                     none, runs) \
  X(conditional,             139, "?:",                      step, runs) \
  X(colon,                   140, ":",                       none, runs) \
  X(var,                     141, "var",                     step, refused) \
  X(let,                     142, "let",                     step, refused) \
  X(const_,                  143, "const",                   step, refused) \
  X(index,                   144, "[]",                      none, runs) \
  X(property,                145, ".",                       none, runs) \
  X(comma_op,                146, ",",                       none, runs) \
  X(if_,                     147, "if",                      step, runs) \
  X(while_,                  148, "while",                   step, refused) \
  X(do_,                     149, "do",                      step, refused) \
  X(for_,                    150, "for",                     step, refused) \
  X(for_of,                  151, "for-of",                  step, refused) \
  X(for_in,                  152, "for-in",                  step, refused) \
  X(try_,                    153, "try",                     step, refused) \
  X(throw_,                  154, "throw",                   step, refused) \
  X(block,                   155, "block",                   none, refused) \
  X(break_,                  156, "break",                   step, refused) \
  X(continue_,               157, "continue",                step, refused) \
  X(return_,                 158, "return",                  step, refused) \
  X(comma,                   159, "(,)",                     none, runs) \
  X(call,                    160, "call",                    step, refused) \
  X(pow,                     161, "**",                      none, runs) \
  X(select,                  162, "select",                  step, refused) \
  X(selectHash,              163, "selectHash",              step, refused) \
  X(selectToFront,           164, "selectToFront",           step, refused) \
  X(selectHashToFront,       165, "selectHashToFront",       step, refused) \
  X(execute,                 166, "execute",                 step, refused) \
  X(openDb,                  167, "openDb",                  step, refused) \
  X(selectExists,            168, "selectExists",            none, refused) \
  X(sendToFront,             169, "sendToFront",             step, refused) \
  X(switch_,                 170, "switch",                  step, refused) \
  X(Number,                  171, "Number",                  step, runs) \
  X(String,                  172, "String",                  step, runs) \
  X(decodeURI,               173, "decodeURI",               step, runs) \
  X(decodeURIComponent,      174, "decodeURIComponent",      step, runs) \
  X(encodeURI,               175, "encodeURI",               step, runs) \
  X(encodeURIComponent,      176, "encodeURIComponent",      step, runs) \
  X(parseFloat,              177, "parseFloat",              step, runs) \
  X(parseInt,                178, "parseInt",                step, runs) \
  X(eval,                    179, "eval",                    step, runs) \
  X(closeDb,                 180, "closeDb",                 step, refused) \
  X(selectInto,              181, "selectInto",              step, refused) \
  X(RegExp,                  182, "RegExp",                  step, refused) \
  X(new_,                    183, "new",                     step, refused) \
  X(Exception,               184, "Exception",               step, refused) \
  X(Date,                    185, "Date",                    step, runs) \
  X(Integer,                 186, "Integer",                 step, runs) \
  X(Float,                   187, "Float",                   step, runs) \
  X(Error,                   188, "Error",                   step, refused) \
  X(Array,                   189, "Array",                   step, runs) \
  X(unused190,               190, "op190",                   step, runs) \
  X(alertToFront,            191, "alertToFront",            step, runs) \
  X(record_map,              192, "record_map",              step, refused) \
  X(record_hash,             193, "record_hash",             step, refused) \
  X(sql_aggregate,           194, "sql_aggregate",           step, refused) \
  X(mongo_collection_name,   195, "mongo_collection_name",   step, refused) \
  X(mongo_get_collection,    196, "mongo_get_collection",    step, refused) \
  X(mongo_rename_collection, 197, "mongo_rename_collection", step, refused) \
  X(mongo_transaction,       198, "mongo_transaction",       step, refused) \
  X(mongo_use_db,            199, "mongo_use_db",            step, refused) \
  X(mongo_drop_db,           200, "mongo_drop_db",           step, refused) \
  X(mongo_current_db,        201, "mongo_current_db",        step, refused) \
  X(mongo_get_database,      202, "mongo_get_database",      step, refused) \
  X(mongo_collection_names,  203, "mongo_collection_names",  step, refused) \
  X(mongo_rollback,          204, "mongo_rollback",          step, refused) \
  X(mongo_commit,            205, "mongo_commit",            step, refused) \
  X(mongo_find_hash,         206, "mongo_find_hash",         step, refused) \
  X(mongo_aggregate,         207, "mongo_aggregate",         step, refused) \
  X(mongo_create_collection, 208, "mongo_create_collection", step, refused) \
  X(mongo_exists_collection, 209, "mongo_exists_collection", step, refused) \
  X(mongoc_read_command,     210, "mongoc_read_command",     step, refused) \
  X(mongoc_write_command,    211, "mongoc_write_command",    step, refused) \
  X(mongo_find,              212, "mongo_find",              step, refused) \
  X(mongo_count,             213, "mongo_count",             step, refused) \
  X(mongo_insert,            214, "mongo_insert",            step, refused) \
  X(mongo_update_one,        215, "mongo_update_one",        step, refused) \
  X(mongo_update_many,       216, "mongo_update_many",       step, refused) \
  X(mongo_delete_one,        217, "mongo_delete_one",        step, refused) \
  X(mongo_delete_many,       218, "mongo_delete_many",       step, refused) \
  X(mongo_drop_collection,   219, "mongo_drop_collection",   step, refused) \
  X(redis_get,               220, "redis_get",               step, refused) \
  X(redis_command,           221, "redis_command",           step, refused) \
  X(redis_aggregate,         222, "redis_aggregate",         step, refused) \
  X(redis_keys,              223, "redis_keys",              step, refused) \
  X(redis_execute,           224, "redis_execute",           step, refused) \
  X(redis_delete,            225, "redis_delete",            step, refused) \
  X(redis_lremove,           226, "redis_lremove",           step, refused) \
  X(redis_linsert,           227, "redis_linsert",           step, refused) \
  X(dbg_forbidden,           228, "op228",                   none, runs)

// The uint8_t base holds the whole range up to 228 and matches the parameter of opcode_text and
// node_form_of. The enum is unscoped, so an opcode converts to an integer without a cast, which
// the index arithmetic and the range loops use.
enum opcode : uint8_t {
// Only the first two columns matter here. The id is pasted behind op_, so the row for add becomes
// op_add = 118. The value comes from the row and not from its position, so reordering rows does
// not change any opcode.
#define ZOLK_OPCODE_ENUM(id, number, text, step, debugger) op_##id = number,
  ZOLK_OPCODES(ZOLK_OPCODE_ENUM)
#undef ZOLK_OPCODE_ENUM
};

// Every table by opcode subtracts this value, so op_nop has index 0. It must remain the lowest
// number in the list.
constexpr int opcode_first = op_nop;
// The end is named by hand. A row added after 228 has to be named here too, otherwise its number
// falls outside the fact rows and the constant expression that fills them no longer compiles.
constexpr int opcode_last = op_dbg_forbidden;
// Both ends count: 228 - 100 + 1 = 129.
constexpr int opcode_count = opcode_last - opcode_first + 1;
// Makes a change at either end of the list a deliberate one, since the count must be edited with
// it. It compares only the two ends, so continuity between them rests on the list itself.
static_assert(opcode_count == 129);

// The words of the fact columns.
namespace opcode_facts {
// step and none belong to the fourth column of the list, runs and refused to the fifth. All four
// are plain bool, so the compiler does not notice a word placed in the wrong column. The namespace
// keeps these short words from clashing with other names in zolk.
constexpr bool step = true;
constexpr bool none = false;
constexpr bool runs = true;
constexpr bool refused = false;
}  // namespace opcode_facts

// The fact columns of every opcode, by opcode - opcode_first.
struct opcode_fact_row {
  // The order of the two fields matters: the rows are filled by position, the step column first
  // and the debugger column second.
  bool step_point;
  bool debugger_runs;
};
// The lambda is called on the spot during compilation, so the rows are ready before any start-up
// code runs and can be read in other constant expressions, as the step table and the assertion
// further down do. The braces after rows start every entry as false, false, so a number without a
// row would be neither a step point nor allowed in the debugger.
constexpr std::array<opcode_fact_row, opcode_count> opcode_fact_rows = [] {
  std::array<opcode_fact_row, opcode_count> rows{};
// The parameters step and debugger are replaced by the words of the row before the line is
// compiled, so opcode_facts::step may turn into opcode_facts::none. For the row of call this gives
// rows[60] = {opcode_facts::step, opcode_facts::refused}, which is {true, false}. The id and the
// text are not used.
#define ZOLK_OPCODE_FACTS(id, number, text, step, debugger) \
  rows[number - opcode_first] = {opcode_facts::step, opcode_facts::debugger};
  ZOLK_OPCODES(ZOLK_OPCODE_FACTS)
#undef ZOLK_OPCODE_FACTS
  return rows;
}();

// Whether nodes of the opcode are debugger step points.
constexpr bool opcode_is_step_point(int op) {
  // The range test must come before the index, because op is any int and the array has just 129
  // rows. A number outside 100 to 228 answers false. For example 123, the assignment, reads row 23
  // and gives true, while 118, the addition, reads row 18 and gives false.
  return op >= opcode_first && op <= opcode_last && opcode_fact_rows[op - opcode_first].step_point;
}

// Whether an expression the debugger evaluates may run the opcode.
constexpr bool debugger_may_run(int op) {
  // Works like opcode_is_step_point but reads the second column. An unknown number counts as
  // refused, so the answer errs towards not running it. For example 118 gives true, and 160, the
  // call, gives false.
  return op >= opcode_first && op <= opcode_last && opcode_fact_rows[op - opcode_first].debugger_runs;
}

// The store's step table: one byte per opcode from opcode_first, nonzero for
// a step point. Made by the compiler; the last opcode is never one.
constexpr int step_table_size = 128;
// Repeats the step column as plain bytes, at the same index of opcode minus 100. With 128 entries
// it reaches from 100 to 227, one opcode fewer than opcode_fact_rows, so a reader must not index
// it with opcode_last.
constexpr std::array<uint8_t, step_table_size> opcode_step_table = [] {
  std::array<uint8_t, step_table_size> table{};
  // The predicate is asked for each opcode instead of copying the list again, so the two tables
  // cannot disagree. The last pass has i = 127 and asks about 227. Entry 23, for the assignment,
  // becomes 1 and entry 18, for the addition, becomes 0.
  for (int i = 0; i < step_table_size; i++) table[i] = opcode_is_step_point(opcode_first + i) ? 1 : 0;
  return table;
}();
// Opcode 228 would need entry 128, which the step table does not have. Leaving it out loses
// nothing while it is no step point. Marking it as one, or ending the list with a step point,
// stops compilation here until the table size is reconsidered.
static_assert(!opcode_is_step_point(opcode_last));

// The text of an opcode for the tree printer and messages ("?" when unknown).
const char* opcode_text(uint8_t op);

}  // namespace zolk

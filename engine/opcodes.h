// The opcodes of op_nodes (100-228), listed once: X(id, number, text).
// The text is the operator or statement as the tree printer shows it.
#pragma once

#include <cstdint>

namespace zolk {

#define ZOLK_OPCODES(X)                                                                \
  X(nop, 100, "nop") X(post_increment, 101, "x++") X(post_decrement, 102, "x--")      \
  X(pre_increment, 103, "++x") X(pre_decrement, 104, "--x") X(typeof, 105, "typeof")  \
  X(instanceof, 106, "instanceof") X(not_, 107, "!") X(logical_and, 108, "&&")        \
  X(logical_or, 109, "||") X(eq, 110, "==") X(strict_eq, 111, "===") X(ne, 112, "!=") \
  X(strict_ne, 113, "!==") X(ge, 114, ">=") X(gt, 115, ">") X(le, 116, "<=")          \
  X(lt, 117, "<") X(add, 118, "+") X(sub, 119, "-") X(mul, 120, "*") X(div, 121, "/") \
  X(mod, 122, "%") X(assign, 123, "=") X(add_assign, 124, "+=")                       \
  X(sub_assign, 125, "-=") X(mul_assign, 126, "*=") X(div_assign, 127, "/=")          \
  X(mod_assign, 128, "%=") X(bitand_assign, 129, "&=") X(bitor_assign, 130, "|=")     \
  X(bitxor_assign, 131, "^=") X(bitand, 132, "&") X(bitor, 133, "|")                  \
  X(bitxor, 134, "^") X(bitnot, 135, "~") X(shl, 136, "<<") X(sar, 137, ">>")         \
  X(shr, 138, ">>>") X(conditional, 139, "?:") X(colon, 140, ":") X(var, 141, "var")  \
  X(let, 142, "let") X(const_, 143, "const") X(index, 144, "[]")                      \
  X(property, 145, ".") X(comma_op, 146, ",") X(if_, 147, "if")                       \
  X(while_, 148, "while") X(do_, 149, "do") X(for_, 150, "for")                       \
  X(for_of, 151, "for-of") X(for_in, 152, "for-in") X(try_, 153, "try")               \
  X(throw_, 154, "throw") X(block, 155, "block") X(break_, 156, "break")              \
  X(continue_, 157, "continue") X(return_, 158, "return") X(comma, 159, "(,)")        \
  X(call, 160, "call") X(pow, 161, "**") X(select, 162, "select")                     \
  X(selectHash, 163, "selectHash") X(selectToFront, 164, "selectToFront")             \
  X(selectHashToFront, 165, "selectHashToFront") X(execute, 166, "execute")           \
  X(openDb, 167, "openDb") X(selectExists, 168, "selectExists")                       \
  X(sendToFront, 169, "sendToFront") X(switch_, 170, "switch") X(Number, 171, "Number") \
  X(String, 172, "String") X(decodeURI, 173, "decodeURI")                             \
  X(decodeURIComponent, 174, "decodeURIComponent") X(encodeURI, 175, "encodeURI")     \
  X(encodeURIComponent, 176, "encodeURIComponent") X(parseFloat, 177, "parseFloat")   \
  X(parseInt, 178, "parseInt") X(eval, 179, "eval") X(closeDb, 180, "closeDb")        \
  X(selectInto, 181, "selectInto") X(RegExp, 182, "RegExp") X(new_, 183, "new")       \
  X(Exception, 184, "Exception") X(Date, 185, "Date") X(Integer, 186, "Integer")      \
  X(Float, 187, "Float") X(Error, 188, "Error") X(Array, 189, "Array")                \
  X(unused190, 190, "op190") X(alertToFront, 191, "alertToFront")                     \
  X(record_map, 192, "record_map") X(record_hash, 193, "record_hash")                 \
  X(sql_aggregate, 194, "sql_aggregate")                                              \
  X(mongo_collection_name, 195, "mongo_collection_name")                              \
  X(mongo_get_collection, 196, "mongo_get_collection")                                \
  X(mongo_rename_collection, 197, "mongo_rename_collection")                          \
  X(mongo_transaction, 198, "mongo_transaction") X(mongo_use_db, 199, "mongo_use_db") \
  X(mongo_drop_db, 200, "mongo_drop_db") X(mongo_current_db, 201, "mongo_current_db") \
  X(mongo_get_database, 202, "mongo_get_database")                                    \
  X(mongo_collection_names, 203, "mongo_collection_names")                            \
  X(mongo_rollback, 204, "mongo_rollback") X(mongo_commit, 205, "mongo_commit")       \
  X(mongo_find_hash, 206, "mongo_find_hash") X(mongo_aggregate, 207, "mongo_aggregate") \
  X(mongo_create_collection, 208, "mongo_create_collection")                          \
  X(mongo_exists_collection, 209, "mongo_exists_collection")                          \
  X(mongoc_read_command, 210, "mongoc_read_command")                                  \
  X(mongoc_write_command, 211, "mongoc_write_command") X(mongo_find, 212, "mongo_find") \
  X(mongo_count, 213, "mongo_count") X(mongo_insert, 214, "mongo_insert")             \
  X(mongo_update_one, 215, "mongo_update_one")                                        \
  X(mongo_update_many, 216, "mongo_update_many")                                      \
  X(mongo_delete_one, 217, "mongo_delete_one")                                        \
  X(mongo_delete_many, 218, "mongo_delete_many")                                      \
  X(mongo_drop_collection, 219, "mongo_drop_collection") X(redis_get, 220, "redis_get") \
  X(redis_command, 221, "redis_command") X(redis_aggregate, 222, "redis_aggregate")   \
  X(redis_keys, 223, "redis_keys") X(redis_execute, 224, "redis_execute")             \
  X(redis_delete, 225, "redis_delete") X(redis_lremove, 226, "redis_lremove")         \
  X(redis_linsert, 227, "redis_linsert") X(dbg_forbidden, 228, "op228")

enum opcode : uint8_t {
#define ZOLK_OPCODE_ENUM(id, number, text) op_##id = number,
  ZOLK_OPCODES(ZOLK_OPCODE_ENUM)
#undef ZOLK_OPCODE_ENUM
};

constexpr int opcode_first = 100;
constexpr int opcode_last = 228;
constexpr int opcode_count = opcode_last - opcode_first + 1;
static_assert(opcode_count == 129);

// The text of an opcode for the tree printer and messages ("?" when unknown).
const char* opcode_text(uint8_t op);

}  // namespace zolk

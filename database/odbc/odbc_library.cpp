// The two ODBC function tables and their binding.
#include "database/odbc/odbc_library.h"

#include "database/load_dll.h"
#include "engine/api.h"
#include "platform/dynamic_library.h"

namespace zolk {

namespace {

// Holds one ODBC function table for SQL Server and one for DB2, and fills each from a library
// opened at run time. A connection picks its table by kind, then odbc_load_library finds the
// binding list that points into that table and binds the entry points by name. The tables are
// shared by all connections of a kind, so loading must succeed before any call through them.
odbc_function_table sqlserver_table = {};
odbc_function_table db2_table = {};

// Pairs the address of each slot with the name to look up, and the null pair ends the list. A new
// entry point needs both a member in odbc_function_table and a pair here, or its slot stays null.
#define ODBC_BINDINGS(t)                                                                              \
  {                                                                                                   \
    {&t.SQLDisconnect, "SQLDisconnect"}, {&t.SQLAllocHandle, "SQLAllocHandle"},                       \
        {&t.SQLBindCol, "SQLBindCol"}, {&t.SQLDescribeColW, "SQLDescribeColW"},                       \
        {&t.SQLEndTran, "SQLEndTran"}, {&t.SQLExecDirectW, "SQLExecDirectW"},                         \
        {&t.SQLExecute, "SQLExecute"}, {&t.SQLRowCount, "SQLRowCount"}, {&t.SQLFetch, "SQLFetch"},    \
        {&t.SQLFreeHandle, "SQLFreeHandle"}, {&t.SQLFreeStmt, "SQLFreeStmt"},                         \
        {&t.SQLNumResultCols, "SQLNumResultCols"}, {&t.SQLPrepareW, "SQLPrepareW"},                   \
        {&t.SQLSetConnectAttrW, "SQLSetConnectAttrW"}, {&t.SQLSetEnvAttr, "SQLSetEnvAttr"},           \
        {&t.SQLDriverConnectW, "SQLDriverConnectW"}, {&t.SQLBindParameter, "SQLBindParameter"},       \
        {&t.SQLGetDiagRecW, "SQLGetDiagRecW"}, {&t.SQLDescribeParam, "SQLDescribeParam"},             \
        {&t.SQLNumParams, "SQLNumParams"}, {nullptr, nullptr},                                        \
  }

const lib_binding sqlserver_bindings[] = ODBC_BINDINGS(sqlserver_table);
const lib_binding db2_bindings[] = ODBC_BINDINGS(db2_table);

#undef ODBC_BINDINGS

const lib_binding* bindings_of(const odbc_function_table* table) {
  // The choice goes by the table's address, so the pointer must come from odbc_table_of_kind and
  // not be a copy.
  return table == &sqlserver_table ? sqlserver_bindings : db2_bindings;
}

}  // namespace

odbc_function_table* odbc_table_of_kind(uint8_t kind) { return kind == 1 ? &sqlserver_table : &db2_table; }

void odbc_load_library(odbc_function_table* table, const char* library) {
  const lib_binding* bindings = bindings_of(table);
  // A later connection of the same kind stops here: its library name is not opened, and the entry
  // points bound first stay in use.
  if (lib_bindings_complete(bindings)) return;
  dynamic_library opened{};
  const char* path = lib_open(library, &opened);
  if (opened.handle == nullptr) raise_eval_error(3860, "DLL_ERROR:Odbc LoadLibrary('%s')失敗", path);
  const char* missing = lib_bind_table(opened, bindings);
  if (missing != nullptr) raise_eval_error(3860, "関数'%s'へのリンク失敗", missing);
}

}  // namespace zolk

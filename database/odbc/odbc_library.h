// The ODBC entry points the driver calls, one function table per ODBC kind
// (SQL Server, DB2), bound at run time from the driver manager that the
// script names (the program never links it).
#pragma once

#include <cstdint>

namespace zolk {

using SQLRETURN = int16_t;
using SQLSMALLINT = int16_t;
using SQLUSMALLINT = uint16_t;
using SQLINTEGER = int32_t;
using SQLLEN = int64_t;
using SQLULEN = uint64_t;
using SQLWCHAR = char16_t;
using SQLHANDLE = void*;
using SQLPOINTER = void*;

constexpr SQLRETURN sql_success = 0;
constexpr SQLRETURN sql_success_with_info = 1;
constexpr SQLRETURN sql_no_data = 100;
constexpr SQLSMALLINT sql_handle_env = 1;
constexpr SQLSMALLINT sql_handle_dbc = 2;
constexpr SQLSMALLINT sql_handle_stmt = 3;
constexpr SQLINTEGER sql_attr_odbc_version = 200;
constexpr SQLINTEGER sql_attr_login_timeout = 103;
constexpr SQLINTEGER sql_attr_autocommit = 102;
constexpr uintptr_t sql_ov_odbc3 = 3;
constexpr uintptr_t sql_autocommit_off = 0;
constexpr uintptr_t login_timeout_seconds = 10;
constexpr SQLSMALLINT sql_nts = -3;
constexpr SQLUSMALLINT sql_driver_noprompt = 0;
constexpr SQLSMALLINT sql_commit = 0;
constexpr SQLSMALLINT sql_rollback = 1;
constexpr SQLLEN sql_null_data = -1;
constexpr SQLLEN sql_no_total = -4;
constexpr SQLSMALLINT sql_param_input = 1;
constexpr SQLSMALLINT sql_c_char = 1;
constexpr SQLSMALLINT sql_c_wchar = -8;
constexpr SQLUSMALLINT sql_close = 0;
constexpr SQLUSMALLINT sql_unbind = 2;
constexpr SQLUSMALLINT sql_reset_params = 3;

inline bool sql_succeeded(SQLRETURN rc) { return rc == sql_success || rc == sql_success_with_info; }

// The 20 entry points in slot order.
struct odbc_function_table {
  SQLRETURN (*SQLDisconnect)(SQLHANDLE);
  SQLRETURN (*SQLAllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
  SQLRETURN (*SQLBindCol)(SQLHANDLE, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
  SQLRETURN (*SQLDescribeColW)(SQLHANDLE, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                               SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
  SQLRETURN (*SQLEndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
  SQLRETURN (*SQLExecDirectW)(SQLHANDLE, const SQLWCHAR*, SQLINTEGER);
  SQLRETURN (*SQLExecute)(SQLHANDLE);
  SQLRETURN (*SQLRowCount)(SQLHANDLE, SQLLEN*);
  SQLRETURN (*SQLFetch)(SQLHANDLE);
  SQLRETURN (*SQLFreeHandle)(SQLSMALLINT, SQLHANDLE);
  SQLRETURN (*SQLFreeStmt)(SQLHANDLE, SQLUSMALLINT);
  SQLRETURN (*SQLNumResultCols)(SQLHANDLE, SQLSMALLINT*);
  SQLRETURN (*SQLPrepareW)(SQLHANDLE, const SQLWCHAR*, SQLINTEGER);
  SQLRETURN (*SQLSetConnectAttrW)(SQLHANDLE, SQLINTEGER, SQLPOINTER, SQLINTEGER);
  SQLRETURN (*SQLSetEnvAttr)(SQLHANDLE, SQLINTEGER, SQLPOINTER, SQLINTEGER);
  SQLRETURN (*SQLDriverConnectW)(SQLHANDLE, void*, const SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                 SQLSMALLINT*, SQLUSMALLINT);
  SQLRETURN (*SQLBindParameter)(SQLHANDLE, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
  SQLRETURN (*SQLGetDiagRecW)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR*, SQLINTEGER*, SQLWCHAR*,
                              SQLSMALLINT, SQLSMALLINT*);
  SQLRETURN (*SQLDescribeParam)(SQLHANDLE, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
  SQLRETURN (*SQLNumParams)(SQLHANDLE, SQLSMALLINT*);
};

// The table of an ODBC db_kind (1 SQL Server, 3 DB2).
odbc_function_table* odbc_table_of_kind(uint8_t kind);

// Loads the library and binds the whole table again while any of its slots
// is empty: EVAL 3860 naming the path ('\' form) or the missing entry point.
void odbc_load_library(odbc_function_table* table, const char* library);

}  // namespace zolk

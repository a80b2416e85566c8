// The OCI entry points the driver calls, bound at run time from the client
// library that the script names (the program never links it).
#pragma once

#include "database/oci/oci_client.h"

namespace zolk {

struct oci_entry_points {
  decltype(&OCIAttrGet) attr_get;
  decltype(&OCIAttrSet) attr_set;
  decltype(&OCIBindByPos) bind_by_pos;
  decltype(&OCIDefineByPos) define_by_pos;
  decltype(&OCIEnvCreate) env_create;
  decltype(&OCIErrorGet) error_get;
  decltype(&OCIHandleAlloc) handle_alloc;
  decltype(&OCIHandleFree) handle_free;
  decltype(&OCIParamGet) param_get;
  decltype(&OCIServerAttach) server_attach;
  decltype(&OCIServerDetach) server_detach;
  decltype(&OCISessionBegin) session_begin;
  decltype(&OCISessionEnd) session_end;
  decltype(&OCIStmtExecute) stmt_execute;
  decltype(&OCIStmtFetch2) stmt_fetch2;
  decltype(&OCIStmtPrepare) stmt_prepare;
  decltype(&OCITerminate) terminate;
  decltype(&OCITransCommit) trans_commit;
  decltype(&OCITransRollback) trans_rollback;
};
extern oci_entry_points oci;

// Binds every entry point from the library unless all are bound already.
void oci_bind_library(const char* library);

}  // namespace zolk

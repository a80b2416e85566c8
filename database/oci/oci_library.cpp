// The binding table of the OCI entry points.
#include "database/oci/oci_library.h"

#include "database/load_dll.h"

namespace zolk {

// Holds the OCI function pointers shared by the whole driver and fills them at run time by symbol
// name. They are null at start, so oci_bind_library must run before any call through oci.
oci_entry_points oci = {};

namespace {

// Pairs each pointer's address with its exported name; the null pair ends the list.
const lib_binding oci_binding_table[] = {
    {&oci.attr_get, "OCIAttrGet"},
    {&oci.attr_set, "OCIAttrSet"},
    {&oci.bind_by_pos, "OCIBindByPos"},
    {&oci.define_by_pos, "OCIDefineByPos"},
    {&oci.env_create, "OCIEnvCreate"},
    {&oci.error_get, "OCIErrorGet"},
    {&oci.handle_alloc, "OCIHandleAlloc"},
    {&oci.handle_free, "OCIHandleFree"},
    {&oci.param_get, "OCIParamGet"},
    {&oci.server_attach, "OCIServerAttach"},
    {&oci.server_detach, "OCIServerDetach"},
    {&oci.session_begin, "OCISessionBegin"},
    {&oci.session_end, "OCISessionEnd"},
    {&oci.stmt_execute, "OCIStmtExecute"},
    {&oci.stmt_fetch2, "OCIStmtFetch2"},
    {&oci.stmt_prepare, "OCIStmtPrepare"},
    {&oci.terminate, "OCITerminate"},
    {&oci.trans_commit, "OCITransCommit"},
    {&oci.trans_rollback, "OCITransRollback"},
    {nullptr, nullptr},
};

}  // namespace

void oci_bind_library(const char* library) {
  // Once everything is bound, a different library name is ignored.
  if (!lib_bindings_complete(oci_binding_table)) load_dll(library, oci_binding_table);
}

}  // namespace zolk

// The OCI client library's calls as the driver makes them: handles, types,
// statuses and constants. The stand-in client of the tests implements the
// same declarations. Statuses and data type codes are the client's; the
// other constant values are this project's own.
#pragma once

#include <cstdint>

extern "C" {

// Declares the part of the OCI client interface that the driver uses, with handles as incomplete
// types that can only be passed around as pointers. The function declarations supply the types of
// the pointers in oci_entry_points through decltype, so changing a signature here changes how the
// loaded function is called. An environment is created first, the other handles are allocated from
// it, and a service context joined to a server and a session then runs statements.
struct OCIEnv;
struct OCIError;
struct OCIServer;
struct OCISvcCtx;
struct OCISession;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIParam;

using oci_status = int32_t;

// Statuses.
constexpr oci_status OCI_SUCCESS = 0;
// Treated as success throughout the driver; the extra information is not read.
constexpr oci_status OCI_SUCCESS_WITH_INFO = 1;
// The one status for which the driver fetches the client's own message with OCIErrorGet.
constexpr oci_status OCI_ERROR = -1;
constexpr oci_status OCI_INVALID_HANDLE = -2;
constexpr oci_status OCI_STILL_EXECUTING = -3123;
constexpr oci_status OCI_CONTINUE = -24200;
constexpr oci_status OCI_NEED_DATA = 99;
// Ends a fetch loop normally, and from a first execution means that the query gave no row.
constexpr oci_status OCI_NO_DATA = 100;

// Data type codes.
constexpr uint16_t SQLT_CHR = 1;
// Binds and defines in the driver use SQLT_CHR; these codes matter as described column types. The
// column mapping in oci_select.cpp tests the bare numbers: 2 becomes a numeric cell, 3 an integer
// and 101 a float.
constexpr uint16_t SQLT_NUM = 2;
constexpr uint16_t SQLT_INT = 3;
constexpr uint16_t SQLT_BDOUBLE = 101;

// Passed for every mode argument in the driver. For OCIStmtExecute it means no automatic commit,
// so changes wait for OCITransCommit or OCITransRollback.
constexpr uint32_t OCI_DEFAULT = 0;

// Handle and descriptor types.
constexpr uint32_t OCI_HTYPE_ENV = 1;
constexpr uint32_t OCI_HTYPE_ERROR = 2;
constexpr uint32_t OCI_HTYPE_SVCCTX = 3;
constexpr uint32_t OCI_HTYPE_STMT = 4;
constexpr uint32_t OCI_HTYPE_BIND = 5;
constexpr uint32_t OCI_HTYPE_DEFINE = 6;
constexpr uint32_t OCI_HTYPE_SERVER = 8;
constexpr uint32_t OCI_HTYPE_SESSION = 9;
// The type of a column parameter obtained from OCIParamGet, needed when its attributes are read.
constexpr uint32_t OCI_DTYPE_PARAM = 53;

// Attributes.
constexpr uint32_t OCI_ATTR_DATA_SIZE = 1;
constexpr uint32_t OCI_ATTR_DATA_TYPE = 2;
// Yields a pointer and a separate length rather than filling a buffer, so the reader must use the
// length to copy the name.
constexpr uint32_t OCI_ATTR_NAME = 4;
// This and OCI_ATTR_SESSION are set on the service context, with the other handle itself as the
// value and size 0.
constexpr uint32_t OCI_ATTR_SERVER = 6;
constexpr uint32_t OCI_ATTR_SESSION = 7;
constexpr uint32_t OCI_ATTR_USERNAME = 22;
constexpr uint32_t OCI_ATTR_PASSWORD = 23;

constexpr uint32_t OCI_CRED_RDBMS = 1;
constexpr uint32_t OCI_NTV_SYNTAX = 1;
constexpr uint32_t OCI_FETCH_NEXT = 2;

// An indicator or returned length is at most this.
constexpr int16_t OCI_INDICATOR_MAX = 32767;

// The type behind value depends on the attribute: the driver passes a uint16_t for data type and
// size, and a character pointer for the name.
oci_status OCIAttrGet(const void* handle, uint32_t handle_type, void* value, uint32_t* size,
                      uint32_t attribute);
oci_status OCIAttrSet(void* handle, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute);
// Positions count from 1. The client keeps the value and indicator addresses and reads them at
// execution, so both must outlive it.
oci_status OCIBindByPos(OCIStmt* statement, OCIBind** bind, OCIError* error, uint32_t position,
                        void* value, int32_t size, uint16_t type, int16_t* indicator);
// The buffer, indicator and returned length are filled by later fetches, so their addresses must
// stay valid until the last one.
oci_status OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, uint32_t position,
                          void* buffer, int32_t size, uint16_t type, int16_t* indicator,
                          uint16_t* returned_length, uint32_t mode);
oci_status OCIEnvCreate(OCIEnv** environment, uint32_t mode, void* context, void* callbacks);
oci_status OCIErrorGet(void* error, uint32_t record, int32_t* code, char* buffer, uint32_t size,
                       uint32_t handle_type);
oci_status OCIHandleAlloc(const void* parent, void** handle, uint32_t handle_type);
oci_status OCIHandleFree(void* handle, uint32_t handle_type);
oci_status OCIParamGet(const void* statement, uint32_t handle_type, OCIError* error, void** parameter,
                       uint32_t position);
oci_status OCIServerAttach(OCIServer* server, OCIError* error, const char* db, int32_t length,
                           uint32_t mode);
oci_status OCIServerDetach(OCIServer* server, OCIError* error, uint32_t mode);
oci_status OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t credentials,
                           uint32_t mode);
oci_status OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t mode);
// For a query, 0 iterations executes without fetching and 1 also fetches the first row into the
// defined buffers; other statements need at least 1 to take effect.
oci_status OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, uint32_t iterations,
                          uint32_t offset, uint32_t mode);
oci_status OCIStmtFetch2(OCIStmt* statement, OCIError* error, uint32_t rows, uint32_t orientation,
                         int32_t offset, uint32_t mode);
oci_status OCIStmtPrepare(OCIStmt* statement, OCIError* error, const char* text, uint32_t length,
                          uint32_t syntax, uint32_t mode);
oci_status OCITerminate(uint32_t mode);
oci_status OCITransCommit(OCISvcCtx* service, OCIError* error, uint32_t mode);
oci_status OCITransRollback(OCISvcCtx* service, OCIError* error, uint32_t mode);

}  // extern "C"

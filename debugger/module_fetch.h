// The module fetch: before a module is read from MODULE_DIR, the debugging
// client is asked for it ('M' + its name) and answers with its source text
// ('s' or any first byte but 'o'), a Base64 compiled image ('o'), or
// "&&&&" (read the file); then with the breakpoint text of that module.
#pragma once

#include <cstdint>

namespace zolk {

// The breakpoint text's work area holds at most this many bytes.
constexpr int32_t dbg_breakpoint_text_limit = 8246;
// The 'M' payload's longest module name.
constexpr uint32_t dbg_module_name_limit = 1002;

enum class dbg_module_kind : uint8_t { none, source, image };

// What the client supplied: a source text (writable, NUL-terminated) or the
// decoded bytes of an image; valid until the next fetch.
struct dbg_module_payload {
  dbg_module_kind kind;
  char* bytes;
  uint32_t length;
};

// Asks the client for a module of the module_list. A module payload longer
// than limit, like any socket failure, drops the debugger: the module is
// then not supplied. The breakpoint text goes to the module's records.
dbg_module_payload dbg_request_module(const char* name, uint32_t module_index, uint64_t limit);

}  // namespace zolk

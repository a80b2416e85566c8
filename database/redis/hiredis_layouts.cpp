// Reading hiredis's records in the layout of the bound library.
#include "database/redis/hiredis_layouts.h"

namespace zolk {

namespace {

// Reads hiredis reply and context records through the struct matching the caller's layout. Strings
// and elements stay pointers into the reply, so the fields are valid only until it is freed. Child
// elements are typeless and need hiredis_reply_read with the same layout.
template <typename Reply>
redis_reply_fields fields_of(const Reply* r, double dval) {
  return {r->type, r->integer, dval, r->len, r->str, r->elements, reinterpret_cast<void* const*>(r->element)};
}

}  // namespace

redis_reply_fields hiredis_reply_read(const void* reply, hiredis_layout layout) {
  if (layout == hiredis_layout::v1) {
    const auto* r = static_cast<const hiredis_reply_1*>(reply);
    return fields_of(r, r->dval);
  }
  return fields_of(static_cast<const hiredis_reply_0_14*>(reply), 0.0);
}

int hiredis_context_err(const redis_context* context, hiredis_layout layout) {
  // The 1.x record starts with a pointer and has err at offset 8; the older one has err at 0.
  if (layout == hiredis_layout::v1) return reinterpret_cast<const hiredis_context_1*>(context)->err;
  return reinterpret_cast<const hiredis_context_0_14*>(context)->err;
}

const char* hiredis_context_errstr(const redis_context* context, hiredis_layout layout) {
  if (layout == hiredis_layout::v1) return reinterpret_cast<const hiredis_context_1*>(context)->errstr;
  return reinterpret_cast<const hiredis_context_0_14*>(context)->errstr;
}

}  // namespace zolk

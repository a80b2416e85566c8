// The two layouts of hiredis's reply and context records, and their reading.
//
// hiredis 0.14 (Debian 12) is RESP2: replies of types 1 to 6 only. hiredis
// 1.x adds dval and vtype to the reply and puts a function table before the
// context's err; a library that exports redisConnectWithOptions is read
// with the 1.x layouts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolk {

struct redis_context;  // hiredis's redisContext, read through the layouts below

enum redis_reply_type : int {
  redis_type_string = 1,
  redis_type_array = 2,
  redis_type_integer = 3,
  redis_type_nil = 4,
  redis_type_status = 5,
  redis_type_error = 6,
  redis_type_double = 7,
  redis_type_bool = 8,
  redis_type_map = 9,
  redis_type_bignum = 13,
  redis_type_verb = 14,
};

struct hiredis_reply_0_14 {
  int type;
  long long integer;
  size_t len;
  char* str;
  size_t elements;
  hiredis_reply_0_14** element;
};
static_assert(sizeof(hiredis_reply_0_14) == 48);
static_assert(offsetof(hiredis_reply_0_14, element) == 40);

struct hiredis_reply_1 {
  int type;
  long long integer;
  double dval;
  size_t len;
  char* str;
  char vtype[4];
  size_t elements;
  hiredis_reply_1** element;
};
static_assert(sizeof(hiredis_reply_1) == 64);
static_assert(offsetof(hiredis_reply_1, elements) == 48);

constexpr size_t hiredis_errstr_size = 128;

struct hiredis_context_0_14 {
  int err;
  char errstr[hiredis_errstr_size];
};
static_assert(offsetof(hiredis_context_0_14, errstr) == 4);

struct hiredis_context_1 {
  const void* funcs;
  int err;
  char errstr[hiredis_errstr_size];
};
static_assert(offsetof(hiredis_context_1, err) == 8 && offsetof(hiredis_context_1, errstr) == 12);

enum class hiredis_layout : uint8_t { v0_14, v1 };

// A reply's fields as the driver reads them (dval 0 in the 0.14 layout).
struct redis_reply_fields {
  int type;
  long long integer;
  double dval;
  size_t len;
  const char* str;
  size_t elements;
  void* const* element;
};
redis_reply_fields hiredis_reply_read(const void* reply, hiredis_layout layout);

// A context's err, and its errstr (NUL-terminated within its 128 bytes).
int hiredis_context_err(const redis_context* context, hiredis_layout layout);
const char* hiredis_context_errstr(const redis_context* context, hiredis_layout layout);

}  // namespace zolk

// The reply and context layouts the Redis driver reads: 0.14's against the
// installed hiredis header, 1.x's from records built here.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <cstddef>
#include <cstring>

#include "database/redis/hiredis_layouts.h"

namespace zolk {
namespace {

// The driver's own 0.14 structs are held against the installed header by size and field offset,
// because replies built by the library are read through them. This only works where the installed
// header has the 0.14 layout.
TEST(HiredisLayouts, TheOldLayoutMatchesTheInstalledHeader) {
  EXPECT_EQ(sizeof(hiredis_reply_0_14), sizeof(::redisReply));
  EXPECT_EQ(offsetof(hiredis_reply_0_14, type), offsetof(::redisReply, type));
  EXPECT_EQ(offsetof(hiredis_reply_0_14, integer), offsetof(::redisReply, integer));
  EXPECT_EQ(offsetof(hiredis_reply_0_14, len), offsetof(::redisReply, len));
  EXPECT_EQ(offsetof(hiredis_reply_0_14, str), offsetof(::redisReply, str));
  EXPECT_EQ(offsetof(hiredis_reply_0_14, elements), offsetof(::redisReply, elements));
  EXPECT_EQ(offsetof(hiredis_reply_0_14, element), offsetof(::redisReply, element));
  // Of the context only err and errstr are compared, not the whole size, so a difference in the
  // fields behind them would not fail here.
  EXPECT_EQ(offsetof(hiredis_context_0_14, err), offsetof(::redisContext, err));
  EXPECT_EQ(offsetof(hiredis_context_0_14, errstr), offsetof(::redisContext, errstr));
  EXPECT_EQ(sizeof(::redisContext::errstr), hiredis_errstr_size);
  EXPECT_EQ(REDIS_REPLY_STRING, redis_type_string);
  EXPECT_EQ(REDIS_REPLY_ARRAY, redis_type_array);
  EXPECT_EQ(REDIS_REPLY_INTEGER, redis_type_integer);
  EXPECT_EQ(REDIS_REPLY_NIL, redis_type_nil);
  EXPECT_EQ(REDIS_REPLY_STATUS, redis_type_status);
  EXPECT_EQ(REDIS_REPLY_ERROR, redis_type_error);
}

TEST(HiredisLayouts, RepliesAreReadInTheirLayout) {
  char text[] = "abc";
  hiredis_reply_1 inner{};
  hiredis_reply_1* elements[] = {&inner};
  hiredis_reply_1 r1{};
  r1.type = redis_type_double;
  // Too large for 32 bits: a read that narrowed it would give 705032704.
  r1.integer = 5000000000LL;
  r1.dval = 2.5;
  r1.len = 3;
  r1.str = text;
  r1.elements = 1;
  r1.element = elements;
  redis_reply_fields f = hiredis_reply_read(&r1, hiredis_layout::v1);
  EXPECT_EQ(f.type, redis_type_double);
  EXPECT_EQ(f.integer, 5000000000LL);
  EXPECT_EQ(f.dval, 2.5);
  EXPECT_EQ(f.len, 3u);
  EXPECT_EQ(f.str, text);
  EXPECT_EQ(f.elements, 1u);
  // Compared by address: the child has to be the very object that the reply's array points to.
  EXPECT_EQ(f.element[0], &inner);

  hiredis_reply_0_14 r0{};
  r0.type = redis_type_string;
  r0.integer = -7;
  r0.len = 2;
  r0.str = text;
  f = hiredis_reply_read(&r0, hiredis_layout::v0_14);
  EXPECT_EQ(f.type, redis_type_string);
  EXPECT_EQ(f.integer, -7);
  // r0 is given no double, so the result has to be 0.0 and not the 2.5 that f held after the v1
  // read.
  EXPECT_EQ(f.dval, 0.0);
  EXPECT_EQ(f.len, 2u);
  EXPECT_EQ(f.str, text);
  EXPECT_EQ(f.elements, 0u);
}

TEST(HiredisLayouts, ContextsAreReadInTheirLayout) {
  hiredis_context_1 c1{};
  // In hiredis 1.x funcs stands before err. With a pointer stored there, reading err at the 0.14
  // offset would return pointer bytes instead of 1.
  c1.funcs = &c1;
  c1.err = 1;
  std::strcpy(c1.errstr, "Connection refused");
  // The accessors take an opaque context pointer, so the layout argument alone decides how the
  // bytes are read.
  const auto* context1 = reinterpret_cast<const redis_context*>(&c1);
  EXPECT_EQ(hiredis_context_err(context1, hiredis_layout::v1), 1);
  EXPECT_STREQ(hiredis_context_errstr(context1, hiredis_layout::v1), "Connection refused");
  hiredis_context_0_14 c0{};
  c0.err = 2;
  std::strcpy(c0.errstr, "Name or service not known");
  const auto* context0 = reinterpret_cast<const redis_context*>(&c0);
  EXPECT_EQ(hiredis_context_err(context0, hiredis_layout::v0_14), 2);
  EXPECT_STREQ(hiredis_context_errstr(context0, hiredis_layout::v0_14), "Name or service not known");
}

}  // namespace
}  // namespace zolk

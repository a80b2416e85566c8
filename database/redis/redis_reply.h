// hiredis replies as script values.
#pragma once

#include "database/redis/hiredis_library.h"
#include "engine/api.h"

namespace zolk {

// A reply freed with freeReplyObject when the guard ends.
class reply_guard {
 public:
  explicit reply_guard(void* reply) : reply_(reply) {}
  ~reply_guard() { hiredis.freeReplyObject(reply_); }
  reply_guard(const reply_guard&) = delete;
  reply_guard& operator=(const reply_guard&) = delete;

  void* get() const { return reply_; }

 private:
  void* reply_;
};

// The value of a top-level reply (a temporary): STRING a String, ARRAY an
// Array, INTEGER an Integer of its low 32 bits, NIL null, STATUS true,
// DOUBLE a Float, MAP a Hash. ERROR raises 6205 with its text; BIGNUM 6215,
// VERB 6210, the other types 6220.
value_handle redis_reply_to_value(const void* reply);

}  // namespace zolk

// The hiredis entry points the Redis driver calls, bound at run time from
// the library the script names (the program never links it).
#pragma once

#include <cstddef>

#include "database/redis/hiredis_layouts.h"

namespace zolk {

struct hiredis_entry_points {
  void (*freeReplyObject)(void*);
  redis_context* (*redisConnect)(const char*, int);
  void* (*redisCommand)(redis_context*, const char*, ...);
  void (*redisFree)(redis_context*);
  void* (*redisCommandArgv)(redis_context*, int, const char**, const size_t*);
  hiredis_layout layout;
};
extern hiredis_entry_points hiredis;

// Binds the entry points unless all are bound: the first part of the
// library text (up to a ';'), then, when a second part follows, the same
// names again from it, replacing the first binding. EVAL 1170, 1175, 1180.
void hiredis_bind_library(const char* library);

}  // namespace zolk

// The Redis driver's road to the server, which the Redis statements take.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

struct Connection;
class redis_words;

struct redis_road_operations {
  // Sends the words and returns the reply's value (a temporary); an ERROR
  // reply raises 6205 with its text.
  value_handle (*send_words)(Connection* c, redis_words& words);
  // Sends the words of a redis_execute batch; an ERROR reply raises 6205.
  void (*send_batch)(Connection* c, redis_words& words);
};

// The road of the Redis driver; the host's table of the layers fills it.
extern const redis_road_operations* const redis_road;

}  // namespace zolk

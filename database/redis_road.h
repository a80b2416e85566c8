// The Redis driver's road to the server, which the Redis statements take.
#pragma once

#include "engine/value_cells.h"

namespace zolk {

struct Connection;
class redis_words;

// The kinds of reply a read tells apart; every other type is `other`.
enum redis_read_kind : uint8_t {
  redis_read_other = 0,
  redis_read_string = 1,
  redis_read_array = 2,
  redis_read_integer = 3,
  redis_read_nil = 4,
  redis_read_status = 5,
  redis_read_double = 7,
  redis_read_map = 9,
};

struct redis_road_operations {
  // Sends the words and returns the reply's value (a temporary); an ERROR
  // reply raises 6205 with its text.
  value_handle (*send_words)(Connection* c, redis_words& words);
  // Sends the words of a redis_execute batch; an ERROR reply raises 6205.
  void (*send_batch)(Connection* c, redis_words& words);
  // Sends the words and returns the reply's value (a temporary) with its
  // kind; a reply of another kind, ERROR included, gives undefined.
  value_handle (*read_words)(Connection* c, redis_words& words, uint8_t* kind);
};

// The road of the Redis driver; the host's table of the layers fills it.
extern const redis_road_operations* const redis_road;

}  // namespace zolk

// Redis key patterns: a text of segments joined by the Connection's key
// separator, where a "[list]" segment stands for the values of a Redis list
// (read with LRANGE; "$N" in its key names segment N's current value) and a
// "{code}" segment for the values of a script Array. The walk visits every
// combination in the nesting order and hands each key to a callback.
//
// Value texts live in one buffer and are named by offsets, so a buffer that
// grows while lists are read never leaves a value pointing into freed
// memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/value_cells.h"

namespace zolk {

struct Connection;

constexpr uint32_t redis_segment_limit = 512;
constexpr uint32_t redis_pattern_length_limit = 65533;
constexpr uint32_t redis_expression_length_limit = 256;
constexpr uint32_t redis_no_value = 0xFFFFFFFF;

struct redis_text_ref {
  uint32_t offset = redis_no_value;  // into the pattern's texts
  uint32_t length = 0;
};

// A fixed piece of a referencing list key, then segment `segment`'s value
// (-1 for the last piece).
struct redis_key_piece {
  redis_text_ref fixed;
  int32_t segment;
};

enum class redis_segment_kind : uint8_t { plain, list, expression };

struct redis_segment {
  redis_segment_kind kind = redis_segment_kind::plain;
  bool varies = false;
  redis_text_ref text;                  // the segment's inner text
  redis_text_ref fixed;                 // the value of a fixed segment
  std::vector<redis_text_ref> values;   // the values of a varying one
  std::vector<redis_key_piece> pieces;  // a list key with references
};

struct redis_nest_entry {
  uint16_t segment;
  int8_t direction;
};

using redis_current = std::vector<redis_text_ref>;

struct redis_pattern {
  Connection* connection = nullptr;
  uint32_t connection_code = 0;  // raised when script code closed it
  char separator = ':';
  std::string texts;
  std::vector<redis_segment> segments;
  std::vector<redis_nest_entry> order;
  redis_current current;

  const char* at(redis_text_ref r) const { return texts.data() + r.offset; }
};

// A statement's own nesting order, in place of a sort order (redis_aggregate
// reads it from its spec), given the segment count.
using redis_order_callback = std::vector<redis_nest_entry> (*)(uint32_t segment_count, void* user);

// Reads the pattern (a String, or [pattern, sort order]): 254 when no
// segment varies (one key), else 0. Lists without references are read and
// expression segments evaluated here, after the nesting order is known (a
// segment named twice in it raises 6105); with an order callback a sort
// order in the pattern is not read. Every command first checks that the
// Connection is still open (script code in a segment may close it), else
// raises EVAL `connection_code`.
int redis_parse_key_pattern(value_handle key_pattern, Connection* c, uint32_t connection_code, redis_pattern* out,
                            redis_order_callback order = nullptr, void* order_user = nullptr);

// An index of a sort order or column list: the segment (1 to count - 1) and the
// direction ('+' 1, '-' -1, else 0); 0 for the key's value where allowed
// (the name value, or a String beginning with value in any case). Anything
// else raises EVAL 6105.
uint32_t redis_parse_index(value_handle index, bool value_allowed, uint32_t segment_count, int8_t* direction);

using redis_key_callback = void (*)(redis_pattern& p, const redis_current& current, void* user);

// Walks every combination from nesting depth `depth`.
void redis_expand_keys(redis_pattern& p, uint32_t depth, const redis_current& current, void* user,
                       redis_key_callback callback);

// Appends the current key (the segments' values joined by the separator).
void redis_append_key(const redis_pattern& p, const redis_current& current, std::string* out);

// Sends GET of the current key (one argument) and returns the reply's
// value (a temporary) and kind.
value_handle redis_get_joined(redis_pattern& p, const redis_current& current, uint8_t* kind);

}  // namespace zolk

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

// The codes a pattern's syntax and walk errors raise, all with the message
// "redis関数のKeyパターン不正" but the reference code.
struct redis_pattern_codes {
  uint32_t plain;           // a blank in a plain segment, a NUL, too many segments
  uint32_t list_unclosed;   // "[" without its "]"
  uint32_t list_trailing;   // text after the "]"
  uint32_t brace_unclosed;  // "{" without its "}"
  uint32_t brace_trailing;  // text after the "}"
  uint32_t reference;       // a list key naming a segment not chosen yet
  bool trim_trailing_blanks;  // blanks ending the pattern are dropped
};

// The codes of redis_get and its kin.
extern const redis_pattern_codes redis_key_pattern_codes;

struct redis_pattern {
  Connection* connection = nullptr;
  uint32_t connection_code = 0;  // raised when script code closed it
  const redis_pattern_codes* codes = &redis_key_pattern_codes;
  char separator = ':';
  std::string texts;
  std::vector<redis_segment> segments;
  std::vector<redis_nest_entry> order;
  redis_current current;

  const char* at(redis_text_ref r) const { return texts.data() + r.offset; }
};

// A statement's own nesting order, in place of a sort order (redis_aggregate
// reads it from its columns Hash), given the segment count.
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

// The steps of a parse, for a caller that builds segments itself: splits
// the text into segments (the texts copied into the pattern) ...
void redis_split_pattern(redis_pattern& p, const char* text, uint32_t length);
// ... finds the references ($N) of a list segment's key, looking for them
// in `mask` (as long as the key; null: the key itself) so that bytes a
// caller masked never name a segment (EVAL 6085) ...
void redis_list_pieces(redis_pattern& p, redis_segment* s, const char* mask);
// ... and resolves the segments of the candidate order (lists read,
// expressions evaluated), keeping the varying ones as the nesting order:
// 254 when none varies, else 0.
int redis_resolve_pattern(redis_pattern& p, const std::vector<redis_nest_entry>& candidates);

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

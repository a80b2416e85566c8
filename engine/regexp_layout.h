// Byte layouts of compiled patterns (the blocks of RegExp values):
// regexp_block, regexp_alternatives and regexp_node. They are stored byte for
// byte in compiled module images, so sizes and offsets are pinned with
// static_asserts. A lastIndex getter sets value_ptr {regexp_last_index,
// address: the regexp block}; a store writes the u32 at last_index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/value_cells.h"
#include "engine/value_store.h"

namespace zolk {

// Flags byte.
constexpr uint8_t regexp_flag_multiline = 4;
constexpr uint8_t regexp_flag_ignore_case = 8;
constexpr uint8_t regexp_flag_global = 16;
constexpr uint8_t regexp_flag_sticky = 32;
constexpr uint8_t regexp_flag_dot_all = 64;
constexpr uint8_t regexp_flag_alternatives = 128;

// Node opcodes.
enum regexp_opcode : uint8_t {
  rx_run = 10,          // two or more literal units
  rx_unit = 11,         // one literal unit
  rx_line_start = 12,   // ^
  rx_line_end = 13,     // $
  rx_class = 20,        // [...]
  rx_not_class = 21,    // [^...]
  rx_word = 22,         // \w
  rx_not_word = 23,     // \W
  rx_digit = 24,        // \d
  rx_not_digit = 25,    // \D
  rx_space = 26,        // \s
  rx_not_space = 27,    // \S
  rx_boundary = 28,     // \b
  rx_not_boundary = 29, // \B
  rx_any = 30,          // .
  rx_backref = 31,      // \1 - \9
  rx_every = 33,        // [^]
  rx_group = 60,        // (...), (?<name>...)
  rx_plain_group = 61,  // (?:...)
};

// Quantifier byte: bit 32 marks the lazy form.
constexpr uint8_t rx_q_none = 0;
constexpr uint8_t rx_q_exact = 1;   // {n}
constexpr uint8_t rx_q_optional = 2;  // ?
constexpr uint8_t rx_q_range = 4;   // {n,m}
constexpr uint8_t rx_q_open = 8;    // * + {n,}
constexpr uint8_t rx_q_lazy = 32;
constexpr uint16_t rx_unbounded = 65535;

// Assertion byte.
constexpr uint8_t rx_lookahead = 70;
constexpr uint8_t rx_not_lookahead = 71;
constexpr uint8_t rx_lookbehind = 80;
constexpr uint8_t rx_not_lookbehind = 81;

// Class-escape bits (aux of opcodes 20 and 21).
constexpr uint8_t rx_bit_word = 1;
constexpr uint8_t rx_bit_not_word = 2;
constexpr uint8_t rx_bit_digit = 4;
constexpr uint8_t rx_bit_not_digit = 8;
constexpr uint8_t rx_bit_space = 16;
constexpr uint8_t rx_bit_not_space = 32;

// One pattern node. While matching, a capturing group (opcode 60) holds its
// capture: start in min, end in max; their high halves go into pool_offset
// and len (0 in a compiled group node), so captures beyond 65535 units keep
// their positions.
struct regexp_node {
  value_handle sub_pattern;  // group content or lookaround pattern
  name_atom group_name;
  uint8_t opcode;
  uint8_t quantifier;
  uint8_t assertion;
  uint8_t aux;  // class-escape bits, group number, referenced group number
  uint16_t min;
  uint16_t max;
  uint16_t pool_offset;  // opcode 31: index of the referenced group node
  uint16_t len;
};

// A compiled alternative; the literal pool of pool_length units and one 0
// unit follows at offset 14. Allocated with 2L + 20 bytes.
struct regexp_block {
  uint8_t header;
  uint8_t flags;
  uint16_t node_count;
  block_handle nodes;  // room for node_count + 1 nodes
  uint32_t last_index;
  uint16_t pool_length;
  char16_t pool_start;
};

// A pattern with top-level '|': its alternatives' regexp_block values.
struct regexp_alternatives {
  uint8_t header;
  uint8_t flags;  // | 128
  uint16_t count;
  block_handle list;  // count + 1 u32 slots
  uint32_t last_index;
  uint16_t reserved12;
  uint16_t reserved14;
  uint32_t reserved16;
};

static_assert(sizeof(regexp_node) == 20 && std::is_trivially_copyable_v<regexp_node>);
static_assert(offsetof(regexp_node, group_name) == 4 && offsetof(regexp_node, opcode) == 8 &&
              offsetof(regexp_node, quantifier) == 9 && offsetof(regexp_node, assertion) == 10 &&
              offsetof(regexp_node, aux) == 11 && offsetof(regexp_node, min) == 12 &&
              offsetof(regexp_node, max) == 14 && offsetof(regexp_node, pool_offset) == 16 &&
              offsetof(regexp_node, len) == 18);
static_assert(offsetof(regexp_block, flags) == 1 && offsetof(regexp_block, node_count) == 2 &&
              offsetof(regexp_block, nodes) == 4 && offsetof(regexp_block, last_index) == 8 &&
              offsetof(regexp_block, pool_length) == 12 && offsetof(regexp_block, pool_start) == 14);
static_assert(sizeof(regexp_alternatives) == 20 && offsetof(regexp_alternatives, count) == 2 &&
              offsetof(regexp_alternatives, list) == 4 &&
              offsetof(regexp_alternatives, last_index) == 8 &&
              offsetof(regexp_alternatives, reserved14) == 14);

constexpr uint32_t regexp_node_size = 20;
constexpr uint32_t regexp_alternatives_size = 20;

inline bool regexp_is_alternatives(const regexp_block* b) {
  return (b->flags & regexp_flag_alternatives) != 0;
}
inline const regexp_alternatives* regexp_as_alternatives(const regexp_block* b) {
  return reinterpret_cast<const regexp_alternatives*>(b);
}
inline char16_t* regexp_pool(regexp_block* b) { return &b->pool_start; }
inline const char16_t* regexp_pool(const regexp_block* b) { return &b->pool_start; }
inline regexp_node* regexp_nodes(const regexp_block* b) { return block_as<regexp_node>(b->nodes); }
inline regexp_block* regexp_of(value_handle h) { return block_as<regexp_block>(h & 0xFFFFFF); }
inline const value_handle* regexp_alternative_list(const regexp_block* b) {
  return block_as<value_handle>(regexp_as_alternatives(b)->list);
}
inline uint32_t regexp_block_bytes(uint32_t pool_length) { return 2 * pool_length + 20; }

// Capture of a group node (see regexp_node).
inline int32_t capture_start(const regexp_node& g) {
  return static_cast<int32_t>(g.min | static_cast<uint32_t>(g.pool_offset) << 16);
}
inline int32_t capture_end(const regexp_node& g) {
  return static_cast<int32_t>(g.max | static_cast<uint32_t>(g.len) << 16);
}
inline void capture_set(regexp_node& g, int32_t start, int32_t end) {
  g.min = static_cast<uint16_t>(start);
  g.pool_offset = static_cast<uint16_t>(static_cast<uint32_t>(start) >> 16);
  g.max = static_cast<uint16_t>(end);
  g.len = static_cast<uint16_t>(static_cast<uint32_t>(end) >> 16);
}

}  // namespace zolk

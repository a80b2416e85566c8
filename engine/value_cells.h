// Byte layouts of value handles and the 16-byte value cells.
//
// A value_handle is a u32:
//
//   31..28  flag nibble (0 in a value handle; jump codes carry 4)
//   27..24  value_kind
//   23..0   cell kinds:  bits 19..8 area, bits 7..0 cell index
//           block kinds: the block_handle
//           kind 0:      a name_atom (handles 0-4 are the constants)
//
// Cell byte 0 is the header: reference_count << 4 | value_kind; 0xFF marks a
// free cell. These layouts are stored byte for byte in compiled module
// images, so they are pinned here with static_asserts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/opcodes.h"

namespace zolk {

using value_handle = uint32_t;
using block_handle = uint32_t;
using name_atom = uint32_t;

enum class value_kind : uint8_t {
  name = 0,        // name or constant
  sql_object = 1,  // block
  integer = 2,
  connection = 3,  // block
  unused = 4,
  date = 5,
  error = 6,       // block
  regexp = 7,      // block
  float_ = 8,
  string = 9,
  array = 10,
  assoc = 11,
  hash = 12,
  op_node = 13,
  function = 14,
  integer_key = 15,  // the key of an integer-indexed pair, not a value
};

// The constants, which are also atoms 0-4.
constexpr value_handle h_undefined = 0;
constexpr value_handle h_true = 1;
constexpr value_handle h_false = 2;
constexpr value_handle h_null = 3;
constexpr value_handle h_nan = 4;
// The parser's marker of an empty place.
constexpr value_handle h_no_value = 0x0FFFFFFF;
// A handle or name word without its flag nibble (bits 27..0): the atom of a
// name (a slot's name word drops its const bit), a pair key whatever flags
// it carries.
constexpr uint32_t handle_mask = 0x0FFFFFFF;

constexpr uint8_t free_cell_header = 0xFF;
constexpr uint8_t saturated_count = 15;

constexpr value_kind kind_of(value_handle h) { return static_cast<value_kind>((h >> 24) & 0x0F); }
constexpr value_handle make_handle(value_kind k, uint32_t low24) {
  return static_cast<uint32_t>(k) << 24 | (low24 & 0xFFFFFF);
}
constexpr value_handle integer_key(int32_t i) { return static_cast<uint32_t>(i) | 0x0F000000; }
constexpr bool is_integer_key(uint32_t key) { return kind_of(key) == value_kind::integer_key; }
constexpr bool is_block_kind(value_kind k) {
  return k == value_kind::sql_object || k == value_kind::connection || k == value_kind::error ||
         k == value_kind::regexp;
}
constexpr uint8_t header_of(uint8_t count, value_kind k) {
  return static_cast<uint8_t>(count << 4 | static_cast<uint8_t>(k));
}

// Generic view of a cell.
struct value_cell {
  uint8_t header;
  uint8_t b1;
  uint8_t b2;
  uint8_t b3;
  uint32_t w1;
  uint32_t w2;
  uint32_t w3;
};

struct integer_cell {
  uint8_t header;
  uint8_t zero[3];
  int32_t value;
  uint8_t zero2[8];
};

// Subtypes of a float cell.
constexpr uint8_t float_number = 0;
constexpr uint8_t float_mongo_database = 17;
constexpr uint8_t float_mongo_collection = 18;

struct float_cell {
  uint8_t header;
  uint8_t subtype;
  uint8_t zero[6];
  union {
    double value;
    void* pointer;  // MongoDB handles (subtypes 17, 18)
  };
};

constexpr uint16_t string_flag_template = 0x8000;

// A string made from n bytes gets a block of n + 12 bytes, capacity n + 8.
struct string_cell {
  uint8_t header;
  uint8_t zero;
  uint16_t flags;
  block_handle text;  // UTF-8, NUL-terminated
  uint32_t capacity;
  uint32_t length;    // bytes, without the NUL
};

// Arrays are built with capacity container_room(count) (engine/value_store.h).
struct array_cell {
  uint8_t header;
  uint8_t zero[3];
  block_handle elements;  // u32 handles
  uint32_t count;
  uint32_t capacity;
};

// A pair of an associative array or Hash: key atom (or integer_key), value.
struct value_pair {
  uint32_t key;
  value_handle value;
};

// Associative array: the array layout over a block of pairs.
struct assoc_cell {
  uint8_t header;
  uint8_t zero[3];
  block_handle pairs;
  uint32_t count;
  uint32_t capacity;
};

struct hash_cell {
  uint8_t header;
  uint8_t zero[3];
  uint16_t count;
  uint16_t capacity;
  block_handle pairs;  // insertion order
  name_atom class_atom;  // 0 for a plain Hash
};

// A Date in local time; the local fields are always the local-time
// conversion of the epoch seconds.
struct date_cell {
  uint8_t header;
  uint8_t month;         // 0-11 in bits 0-3; flag bits above
  uint8_t hour;          // 0-23
  uint8_t weekday_day;   // weekday (0 = Sunday) << 5 | day of the month 1-31
  uint8_t minute;
  uint8_t second;
  uint16_t year;
  uint32_t milliseconds; // 0-999 in bits 0-9; other bits kept by the setters
  uint32_t epoch_seconds;
};

// step byte: bit 7 set = no debugger step point; bits 0-6 the module index.
constexpr uint8_t step_no_point = 0x80;
// A block statement of 255 or more statements: count byte 0xFF, the count in
// the last word, no source position.
constexpr uint8_t long_node_count = 0xFF;
constexpr uint8_t opcode_block = op_block;

struct op_node {
  uint8_t header;
  uint8_t step;
  uint8_t count;
  uint8_t opcode;
  uint32_t operand1;  // or the block of operands when count > 2
  uint32_t operand2;
  uint32_t position;  // source_position, or the count of a long node
};

// Parameter entries followed by local names, one u32 each, in `names`.
struct function_cell {
  uint8_t header;
  uint8_t module;
  uint8_t param_count;
  uint8_t local_count;
  value_handle body;  // block statement op_node
  block_handle names;  // 0 when both counts are 0
  uint16_t first_line;
  uint16_t last_line;
};

// source_position: bits 0-15 line, bits 16-30 byte column.
constexpr uint32_t make_position(uint32_t line, uint32_t column) {
  return (line & 0xFFFF) | (column & 0x7FFF) << 16;
}
constexpr uint32_t position_line(uint32_t p) { return p & 0xFFFF; }
constexpr uint32_t position_column(uint32_t p) { return (p >> 16) & 0x7FFF; }

template <typename T>
constexpr bool is_cell_layout = sizeof(T) == 16 && std::is_trivially_copyable_v<T>;

static_assert(is_cell_layout<value_cell>);
static_assert(is_cell_layout<integer_cell> && offsetof(integer_cell, value) == 4);
static_assert(is_cell_layout<float_cell> && offsetof(float_cell, value) == 8);
static_assert(is_cell_layout<string_cell> && offsetof(string_cell, flags) == 2 &&
              offsetof(string_cell, text) == 4 && offsetof(string_cell, capacity) == 8 &&
              offsetof(string_cell, length) == 12);
static_assert(is_cell_layout<array_cell> && offsetof(array_cell, elements) == 4 &&
              offsetof(array_cell, count) == 8 && offsetof(array_cell, capacity) == 12);
static_assert(is_cell_layout<assoc_cell> && offsetof(assoc_cell, pairs) == 4);
static_assert(is_cell_layout<hash_cell> && offsetof(hash_cell, count) == 4 &&
              offsetof(hash_cell, capacity) == 6 && offsetof(hash_cell, pairs) == 8 &&
              offsetof(hash_cell, class_atom) == 12);
static_assert(is_cell_layout<date_cell> && offsetof(date_cell, month) == 1 &&
              offsetof(date_cell, hour) == 2 && offsetof(date_cell, weekday_day) == 3 &&
              offsetof(date_cell, minute) == 4 && offsetof(date_cell, second) == 5 &&
              offsetof(date_cell, year) == 6 && offsetof(date_cell, milliseconds) == 8 &&
              offsetof(date_cell, epoch_seconds) == 12);
static_assert(is_cell_layout<op_node> && offsetof(op_node, step) == 1 &&
              offsetof(op_node, count) == 2 && offsetof(op_node, opcode) == 3 &&
              offsetof(op_node, operand1) == 4 && offsetof(op_node, operand2) == 8 &&
              offsetof(op_node, position) == 12);
static_assert(is_cell_layout<function_cell> && offsetof(function_cell, body) == 4 &&
              offsetof(function_cell, names) == 8 && offsetof(function_cell, first_line) == 12 &&
              offsetof(function_cell, last_line) == 14);
static_assert(sizeof(value_pair) == 8);

}  // namespace zolk

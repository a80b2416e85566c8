// The name table: every name interned once, referred to by its name_atom.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// Atoms 0-52, in this order.
#define ZOLK_PREDEFINED_ATOMS(X)                                                           \
  X(undefined, "undefined") X(true, "true") X(false, "false") X(null, "null") X(NaN, "NaN") \
  X(this, "this") X(Math, "Math") X(column, "column") X(value, "value")                   \
  X(console, "console") X(Object, "Object") X(Function, "Function")                       \
  X(Connection, "Connection") X(name, "name") X(message, "message") X(Number, "Number")   \
  X(Integer, "Integer") X(Float, "Float") X(Date, "Date") X(Error, "Error")               \
  X(RegExp, "RegExp") X(String, "String") X(Array, "Array") X(Hash, "Hash")               \
  X(Exception, "Exception") X(typeof, "typeof") X(instanceof, "instanceof")               \
  X(index, "index") X(indices, "indices") X(input, "input") X(groups, "groups")           \
  X(length, "length") X(reserved32, "\x01unused\x01") X(count, "count") X(sum, "sum")     \
  X(max, "max") X(min, "min") X(average, "average") X(key, "key") X(group, "group")       \
  X(total, "total") X(total_count, "total_count") X(set, "$set") X(inc, "$inc")           \
  X(min_op, "$min") X(max_op, "$max") X(mul, "$mul") X(rename, "$rename")                 \
  X(unset, "$unset") X(colm, "_c__o__l__m_") X(val, "_v__a__l_") X(key_marker, "_k__e__y_") \
  X(new, "new")

enum atom_id : name_atom {
#define ZOLK_ATOM_ENUM(id, text) atom_##id,
  ZOLK_PREDEFINED_ATOMS(ZOLK_ATOM_ENUM)
#undef ZOLK_ATOM_ENUM
  predefined_atom_count
};
static_assert(predefined_atom_count == 53);

constexpr uint32_t name_length_limit = 255;

// The 24-bit name_hash: sum of (i mod 17) * byte, i from 1.
constexpr uint32_t name_hash(const char* text, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; i++) h += ((i + 1) % 17) * static_cast<uint8_t>(text[i]);
  return h & 0xFFFFFF;
}
constexpr uint32_t name_key(uint32_t length, uint32_t hash) {
  return length << 24 | (hash & 0xFFFFFF);
}

// One 12-byte entry per atom; stored in compiled module images.
struct name_entry {
  uint8_t zero;
  uint8_t length;
  uint16_t zero2;
  uint32_t key;
  uint32_t offset;  // of the text in the name pool
};
static_assert(sizeof(name_entry) == 12);

// A name longer than 255 bytes raises an EVAL error.
name_atom atom_intern(const char* text, uint32_t length, uint32_t hash);
name_atom atom_intern_text(const char* text, uint32_t length);
// Start-up interning: empties the table and enters the 53 predefined atoms.
void names_reset();
// Module image loader: while only the predefined atoms are interned, takes
// over an image's whole table (its first 53 entries the predefined atoms).
// False, with the table unchanged, when the table has grown past them or
// the image's table is inconsistent.
bool names_adopt(const name_entry* entries, uint32_t count, const char* pool,
                 uint32_t pool_bytes);
const char* atom_text(name_atom a);  // valid until the next new name
uint32_t atom_text_length(name_atom a);
uint32_t name_count();  // atoms interned so far (the next atom)
// Changes whenever the table is emptied or taken over, so that what was
// remembered about an atom is known to be stale; never 0.
uint32_t names_generation();

// General growth step of the request host's tables.
void* table_grow(void* old_array, uint32_t* capacity, uint32_t added, uint32_t element_size,
                 int32_t* heap_flag);

}  // namespace zolk

// The value store: 4 KB cell areas, the load-phase block arena, the run-phase
// size classes and big blocks, and reference counting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

// block_handle: bits 20-23 the size class.
//   class 0 (arena):   bits 10-19 page, bits 0-9 word
//   classes 1-14:      bits 8-19 chunk, bits 0-7 slot
//   class 15 (big):    bits 0-19 index in the big-block table
constexpr uint32_t class_of(block_handle b) { return (b >> 20) & 0x0F; }

constexpr int cell_area_limit = 4095;
constexpr int cells_per_area = 256;
constexpr int arena_page_limit = 1023;
constexpr int arena_page_words = 1024;
constexpr int size_class_count = 14;
constexpr int chunk_limit = 4096;
constexpr uint32_t big_block_limit = 1048576;

enum class store_phase : uint8_t { load = 0, run = 1 };

// Slot size and slots per chunk of size classes 1-14; class for a request.
int size_class_slot_size(int cls);
int size_class_slots_per_chunk(int cls);
int size_class_for(uint32_t bytes);

// Clears every table; the request host calls it once before anything is
// allocated (tests call it between cases). Frees nothing it took before.
void store_reset();
store_phase store_get_phase();
void store_set_phase(store_phase phase);

// The single heap funnel of the engine: raises 1400 when memory runs out.
void* heap_alloc(size_t bytes);
void* heap_alloc_zeroed(size_t bytes);
// The same funnel without raising: nullptr when memory runs out.
void* heap_try_alloc(size_t bytes);
void heap_free(void* p);
// Test hook: the n-th following heap allocation fails (0 = never).
void heap_fail_after(uint32_t n);

value_cell* cell_alloc(value_kind kind, value_handle* out, uint32_t initial_count);
void cell_free(value_handle h);

// The cell areas lie one after the other in one reserved address range,
// followed by the arena pages, so that the address of a cell or of an arena
// block is the range's start plus the handle's low 20 bits times the unit.
constexpr size_t cell_range_bytes = size_t{cell_area_limit + 1} * cells_per_area * sizeof(value_cell);
constexpr size_t arena_range_bytes = size_t{arena_page_limit + 1} * arena_page_words * 4;
// Slot bytes of size classes 1-14 (index 0 unused).
constexpr uint16_t size_class_slot_bytes[size_class_count + 1] = {0,   32,  64,  96,  128,  192,  256, 384,
                                                                  448, 512, 768, 1024, 1280, 1536, 2048};
// A chunk of a size class: its header, then its slots.
constexpr size_t chunk_header_bytes = 40;

namespace store_detail {
extern char* range;  // nullptr until the first area or page is opened
struct chunk_header;
extern chunk_header** class_chunks[size_class_count + 1];
extern void** big_blocks;
}  // namespace store_detail

// Address of a cell-kind value's cell.
inline value_cell* cell_ptr(value_handle h) {
  return reinterpret_cast<value_cell*>(store_detail::range) + (h & 0xFFFFF);
}
template <typename T>
inline T* cell_as(value_handle h) {
  return reinterpret_cast<T*>(cell_ptr(h));
}

block_handle block_alloc(int32_t bytes, void** out);
block_handle block_alloc_arena(uint32_t bytes, void** out);
// A block of its own on the heap (a big block, in either phase), for a value
// that must be made when the cell areas, the arena or a size class has run
// out: the error value of a raised error. The big-block table keeps a few
// entries for it that other blocks never take.
block_handle block_alloc_reserved(int32_t bytes, void** out);
void block_free(block_handle b);
inline void* block_ptr(block_handle b) {
  uint32_t cls = class_of(b);
  if (cls == 0) return store_detail::range + cell_range_bytes + size_t{b & 0xFFFFF} * 4;
  if (cls == 15) return store_detail::big_blocks[b & 0xFFFFF];
  auto* chunk = reinterpret_cast<char*>(store_detail::class_chunks[cls][(b >> 8) & 0xFFF]);
  return chunk + chunk_header_bytes + (b & 0xFF) * uint32_t{size_class_slot_bytes[cls]};
}
// Bytes a block can hold, at least what was asked for it: its size class's
// slot, a big block's allocation; 0 for an arena block (its size is not kept).
uint32_t block_room(block_handle b);
template <typename T>
inline T* block_as(block_handle b) {
  return static_cast<T*>(block_ptr(b));
}

// Header byte of any counted value (cell or block kind).
uint8_t* value_header(value_handle h);
void value_unretain(value_handle h);
void value_free(value_kind kind, value_handle h);
// Handles that are never counted: names and constants, integer keys, no
// value, and anything with a flag nibble (jump codes); that is, everything
// outside kinds 1-14 with a clear flag nibble.
constexpr bool is_uncounted(value_handle h) { return h - 0x01000000u >= 0x0E000000u; }

// Out-of-line parts of the counting below: block kinds, and a release that
// takes the last holder away (or frees a temporary).
value_handle value_retain_block(value_handle h);
void value_release_last(value_handle h);

// Adds a holder (a saturated count, or a free cell, stays as it is).
inline value_handle value_retain(value_handle h) {
  if (is_uncounted(h)) return h;
  if (is_block_kind(kind_of(h))) return value_retain_block(h);
  uint8_t& header = cell_ptr(h)->header;
  if (header < 0xF0) header = static_cast<uint8_t>(header + 0x10);
  return h;
}

// A holder goes away; the value is freed when it was the last one (or the
// value was a temporary).
inline void value_release(value_handle h) {
  if (is_uncounted(h)) return;
  if (!is_block_kind(kind_of(h))) {
    uint8_t& header = cell_ptr(h)->header;
    if (header >= 0xF0) return;
    if (header >= 0x20) {
      header = static_cast<uint8_t>(header - 0x10);
      return;
    }
  }
  value_release_last(h);
}

// Frees a temporary (count 0); a held value is left alone.
inline void value_discard(value_handle h) {
  if (is_uncounted(h)) return;
  value_kind k = kind_of(h);
  if (is_block_kind(k)) {
    if ((*value_header(h) >> 4) == 0) value_free(k, h);
  } else if (cell_ptr(h)->header < 0x10) {
    value_free(k, h);
  }
}
void release_handle_block(block_handle b, int32_t n);
void release_pair_block(block_handle b, int32_t n);
// reference_count, 0 for uncounted handles.
inline int value_count(value_handle h) {
  if (is_uncounted(h)) return 0;
  if (is_block_kind(kind_of(h))) return *value_header(h) >> 4;
  return cell_ptr(h)->header >> 4;
}

// A value kept alive while other code runs: released when the scope ends
// (which frees a temporary, also when an error unwinds), or handed back
// with its count as it was by give_back.
class value_hold {
 public:
  explicit value_hold(value_handle v) : value_(value_retain(v)) {}
  ~value_hold() {
    if (armed_) value_release(value_);
  }
  value_hold(const value_hold&) = delete;
  value_hold& operator=(const value_hold&) = delete;

  void give_back() {
    if (armed_) value_unretain(value_);
    armed_ = false;
  }
  // The hold passes to a new holder (a slot that took the value as held).
  void hand_over() { armed_ = false; }
  value_handle value() const { return value_; }

 private:
  value_handle value_;
  bool armed_ = true;
};

// The pairs of an associative array or a Hash, whose cells keep them in
// fields of different widths.
struct pair_view {
  value_pair* pairs;
  uint32_t count;
  uint32_t capacity;
};
inline pair_view pairs_of(value_handle c) {
  if (kind_of(c) == value_kind::hash) {
    auto* h = cell_as<hash_cell>(c);
    return {block_as<value_pair>(h->pairs), h->count, h->capacity};
  }
  auto* a = cell_as<assoc_cell>(c);
  return {block_as<value_pair>(a->pairs), a->count, a->capacity};
}
inline void pairs_set_count(value_handle c, uint32_t count) {
  if (kind_of(c) == value_kind::hash)
    cell_as<hash_cell>(c)->count = static_cast<uint16_t>(count);
  else
    cell_as<assoc_cell>(c)->count = count;
}

// The capacity of a new container of `members` members, and the capacity an
// Array takes when an element is stored past it: ten spare. Scripts observe
// the capacity field (an element stored at index count stays only while
// count + 1 is below it).
constexpr uint64_t container_room(uint64_t members) { return members + 10; }

// A new Array (a temporary) of count elements, left for the caller to fill,
// with the given capacity (at least count); 1400 when it cannot be had.
value_handle array_new(uint32_t count, uint32_t capacity, array_cell** out);
inline uint32_t* array_elements(const array_cell* a) { return block_as<uint32_t>(a->elements); }
// A new associative array or Hash (a temporary) with no pairs and room for
// capacity pairs (a Hash's capacity fits its 16-bit field).
value_handle pairs_new(value_kind kind, uint32_t capacity);
// A Hash of n pairs (at most 65525, else 1435), each value held.
value_handle hash_create(const value_pair* pairs, int32_t n);
value_handle node_create(uint8_t opcode, int32_t n, const uint32_t* operands, uint32_t position);
value_handle get_self_16(const void* cell_address);

// Operands of a node (count byte 0xFF resolved to the real count).
inline uint32_t node_operand_count(const op_node* node) {
  return node->count == long_node_count ? node->position : node->count;
}
inline const uint32_t* node_operands(const op_node* node) {
  if (node->count > 2) return block_as<uint32_t>(node->operand1);  // long nodes too
  return &node->operand1;
}

// State shared with the parser and the module image loader.
struct store_state {
  uint8_t module_index;  // current module index for node_create
  uint8_t eval_text_flag;  // 0x80 while a run-time text is parsed
  const uint8_t* step_table;  // step_table_size bytes, opcode - opcode_first -> nonzero = step point
};
extern store_state g_store;

// Module image loader hooks: start the image on fresh areas and pages.
void store_start_fresh_area_and_page();
// Takes area_count fresh areas at the cell floor for cell_count cells, all
// in use, which the caller writes at *cells (zeroed, 4 KB per area); bump
// allocation continues after the last one. Returns the first area. EVAL 1435
// when the areas would reach the limit.
uint32_t store_install_cell_areas(uint32_t area_count, uint32_t cell_count, value_cell** cells);
// Takes page_count fresh arena pages at the arena floor with the given
// used-word counts, which the caller writes at *words (zeroed, 1024 words a
// page); they become the current pages. Returns the first page. EVAL 1435
// when the pages would reach the limit.
uint32_t store_install_arena_pages(uint32_t page_count, const uint32_t* used, uint32_t** words);
// Areas and pages in use so far (one past the highest), and the used words
// of an arena page.
uint32_t store_area_count();
uint32_t store_page_count();
uint32_t store_page_used(uint32_t page);

// Statistics for tests and the white-box checks.
struct store_stats {
  int32_t bump_area;
  int32_t bump_index;
  uint32_t free_cells;
  int32_t arena_last_page;
  uint32_t big_blocks_used;
};
store_stats store_get_stats();
bool block_slot_is_free(block_handle b);

}  // namespace zolk

// The value store: cell areas, block arena, size classes, big blocks and
// reference counting.
#include "engine/value_store.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "engine/errors.h"
#include "engine/free_bits.h"
#include "engine/pair_index.h"
#include "platform/address_range.h"

namespace zolk {

store_state g_store = {0, 0, nullptr};

namespace {

// ---- heap funnel ---------------------------------------------------------

uint32_t fail_countdown = 0;

// ---- the reserved range ----------------------------------------------------

}  // namespace
char* store_detail::range = nullptr;
namespace {

// Memory is put behind the range in steps of this many bytes, so that a
// growing store makes few system calls.
constexpr size_t commit_step = 64 * 1024;
constexpr size_t area_bytes = cells_per_area * sizeof(value_cell);
constexpr size_t page_bytes = arena_page_words * 4;
// Set once anything is taken from the store: until then a reset has nothing
// to clear, the tables of a fresh process being zero already.
bool store_in_use = false;
size_t cells_committed = 0;  // bytes from the range's start
size_t arena_committed = 0;  // bytes from the arena's start

// Memory held back so that the error value of an exhausted heap can still
// be built: it is given back just before 1400 is raised.
void* emergency_reserve = nullptr;
constexpr size_t emergency_reserve_size = 64 * 1024;

[[noreturn]] void heap_exhausted() {
  std::free(emergency_reserve);
  emergency_reserve = nullptr;
  raise_out_of_memory();
}

// Puts memory behind the first `end` bytes of the part at `offset` (the
// cells or the arena), reserving the range first; raises 1400 when the
// memory cannot be had (or the test hook says so), changing nothing.
void commit_part(size_t offset, size_t part_bytes, size_t* committed, size_t end) {
  if (end <= *committed) return;
  if (store_detail::range == nullptr) {
    store_detail::range = static_cast<char*>(address_range_reserve(cell_range_bytes + arena_range_bytes));
    if (store_detail::range == nullptr) heap_exhausted();
  }
  size_t target = (end + commit_step - 1) / commit_step * commit_step;
  if (target > part_bytes) target = part_bytes;
  if (fail_countdown != 0 && --fail_countdown == 0) heap_exhausted();
  if (!address_range_commit(store_detail::range + offset + *committed, target - *committed)) heap_exhausted();
  *committed = target;
  store_in_use = true;
}

void commit_cells(size_t end) { commit_part(0, cell_range_bytes, &cells_committed, end); }
void commit_arena(size_t end) { commit_part(cell_range_bytes, arena_range_bytes, &arena_committed, end); }

// Gives the committed memory back, so that the range reads as zeros again;
// where the system refuses, the memory is kept and zeroed.
void release_part(size_t offset, size_t* committed) {
  if (*committed == 0) return;
  if (address_range_decommit(store_detail::range + offset, *committed))
    *committed = 0;
  else
    std::memset(store_detail::range + offset, 0, *committed);
}

value_cell* cell_at(uint32_t area, uint32_t index) {
  return reinterpret_cast<value_cell*>(store_detail::range) + (area << 8 | index);
}
uint32_t* arena_words(uint32_t page) {
  return reinterpret_cast<uint32_t*>(store_detail::range + cell_range_bytes) + size_t{page} * arena_page_words;
}

// ---- cell areas ----------------------------------------------------------

struct area_entry {
  uint32_t free_count;
  uint32_t highest_free;
};
area_entry areas[cell_area_limit + 1];
int32_t bump_area = -1;
uint32_t bump_index = 0;
int32_t bump_floor = 0;
uint32_t total_free_cells = 0;
int32_t highest_free_area = -1;
// The areas holding a free cell, so that the next lower such area is found
// without walking the area table. An area whose last free cell was taken
// while no other area had one may stay in it: searches drop such areas.
bit_set<cell_area_limit + 1> areas_with_free;
// One bit per free cell of each area (beside the 0xFF headers), so that the
// next lower free cell is found without walking the page.
using cell_bits = uint64_t[cells_per_area / 64];
cell_bits free_cell_bits[cell_area_limit + 1];

// The highest free cell or slot of a page or chunk of 256; 0 when none.
uint32_t highest_free_bit(const uint64_t (&bits)[4]) {
  int32_t i = highest_bit(bits, 4);
  return i < 0 ? 0 : static_cast<uint32_t>(i);
}

store_phase phase = store_phase::load;

// ---- block arena ---------------------------------------------------------

uint32_t arena_used[arena_page_limit + 1];  // used words of each page
int32_t arena_first_try = 0;
int32_t arena_last_used = -1;

// ---- size classes ----------------------------------------------------------

constexpr uint16_t slots_per_chunk[size_class_count + 1] = {0,  256, 256, 256, 128, 128, 64, 64,
                                                           32, 32,  16,  16,  8,   8,   8};

// Class by bytes / 32 for requests below 2048 bytes.
constexpr uint8_t class_by_32[64] = {
    1,  2,  3,  4,  5,  5,  6,  6,  7,  7,  7,  7,  8,  8,  9,  9,  10, 10, 10, 10, 10, 10,
    10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13,
    13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
};

}  // namespace

// A chunk: this header, then its slots (8-byte aligned, like the header). Free
// slots are marked in the bitmap, never by the bytes of the slot itself.
struct store_detail::chunk_header {
  uint16_t next_fresh;
  uint16_t free_count;
  uint16_t highest_free;
  uint16_t pad;
  uint64_t free_bits[4];
};
static_assert(sizeof(store_detail::chunk_header) == chunk_header_bytes);
using store_detail::chunk_header;
using store_detail::class_chunks;
chunk_header** store_detail::class_chunks[size_class_count + 1];

namespace {

struct size_class_state {
  uint32_t capacity;
  int32_t current;
  uint16_t chunks_with_free;
  uint16_t highest_chunk_with_free;
  // The chunks with a free slot (and perhaps full ones, as areas_with_free).
  bit_set<chunk_limit> with_free;
};
size_class_state classes[size_class_count + 1];

// ---- big blocks ------------------------------------------------------------

constexpr uint32_t big_initial = 1024;
constexpr uint32_t big_step = 512;
void* big_static[big_initial];
}  // namespace
void** store_detail::big_blocks = big_static;
namespace {
void**& big = store_detail::big_blocks;
uint32_t big_capacity = big_initial;
uint32_t big_next_fresh = 0;
uint32_t big_free_entries = 0;
uint32_t big_highest_free = 0;
// The free entries below big_next_fresh.
bit_set<big_block_limit> big_free_set;

// ---- helpers ---------------------------------------------------------------

template <typename T>
T* grow_table(T* old, uint32_t* capacity, uint32_t added, T* static_storage) {
  T* fresh = static_cast<T*>(heap_alloc_zeroed((*capacity + added) * sizeof(T)));
  if (*capacity != 0) std::memcpy(fresh, old, *capacity * sizeof(T));
  if (old != static_storage) heap_free(old);
  *capacity += added;
  return fresh;
}

// Areas are opened in rising order, each one never used since the range was
// reserved or last given back: its cells and table entries are all zero.
[[gnu::noinline]] void open_area(int32_t number) {
  if (number >= cell_area_limit) raise_eval_error(1435, "Buffer Overflow(Area DW)");
  commit_cells((static_cast<size_t>(number) + 1) * area_bytes);
  bump_area = number;
  bump_index = 1;
}

// Takes the highest free cell of the highest area holding one.
// The highest area below `below` holding a free cell, or -1; areas the set
// still holds without one are dropped from it on the way.
[[gnu::noinline]] int32_t lower_area_with_free(uint32_t below) {
  for (;;) {
    int32_t a = areas_with_free.highest_below(below);
    if (a < 0 || areas[a].free_count > 0) return a;
    areas_with_free.erase(static_cast<uint32_t>(a));
    below = static_cast<uint32_t>(a);
  }
}

value_cell* reuse_free_cell(uint32_t* area_out, uint32_t* index_out) {
  int32_t a = highest_free_area;
  area_entry& area = areas[a];
  uint32_t index = area.highest_free;
  total_free_cells--;
  area.free_count--;
  free_cell_bits[a][index >> 6] &= ~(uint64_t{1} << (index & 63));
  if (area.free_count > 0) {
    area.highest_free = highest_free_bit(free_cell_bits[a]);
  } else if (total_free_cells == 0) {
    highest_free_area = -1;  // the last free cell taken: nothing to look for
  } else {
    areas_with_free.erase(static_cast<uint32_t>(a));
    int32_t lower = lower_area_with_free(static_cast<uint32_t>(a));
    if (lower < 0) {
      total_free_cells = 0;
      highest_free_area = -1;
    } else {
      highest_free_area = lower;
    }
  }
  *area_out = static_cast<uint32_t>(a);
  *index_out = index;
  return cell_at(static_cast<uint32_t>(a), index);
}

value_cell* bump_cell(uint32_t* area_out, uint32_t* index_out) {
  if (bump_area < bump_floor) {
    open_area(bump_floor);
  } else if (bump_index < cells_per_area) {
    *area_out = static_cast<uint32_t>(bump_area);
    *index_out = bump_index++;
    return cell_at(*area_out, *index_out);
  } else {
    open_area(bump_area + 1);
  }
  *area_out = static_cast<uint32_t>(bump_area);
  *index_out = 0;
  return cell_at(*area_out, 0);
}

constexpr uint32_t chunk_table_step = 256;

chunk_header* chunk_new(size_class_state& sc, int cls, int32_t number) {
  if (number >= chunk_limit) raise_eval_error(1435, "buffer Overflow(area %d)", cls);
  while (static_cast<uint32_t>(number) >= sc.capacity) {
    // The chunk table is a heap array from the start: no static storage.
    class_chunks[cls] =
        grow_table(class_chunks[cls], &sc.capacity, chunk_table_step, static_cast<chunk_header**>(nullptr));
  }
  size_t bytes = sizeof(chunk_header) + size_t{slots_per_chunk[cls]} * size_class_slot_bytes[cls];
  auto* chunk = static_cast<chunk_header*>(heap_alloc(bytes));
  std::memset(chunk, 0, sizeof(chunk_header));
  chunk->next_fresh = 1;
  class_chunks[cls][number] = chunk;
  sc.current = number;
  return chunk;
}

bool slot_free_bit(const chunk_header* c, uint32_t slot) {
  return (c->free_bits[slot >> 6] >> (slot & 63)) & 1;
}
void set_slot_free_bit(chunk_header* c, uint32_t slot, bool free) {
  uint64_t bit = uint64_t{1} << (slot & 63);
  if (free)
    c->free_bits[slot >> 6] |= bit;
  else
    c->free_bits[slot >> 6] &= ~bit;
}

// The highest chunk below `below` with a free slot, or -1; full chunks the
// set still holds are dropped from it on the way.
[[gnu::noinline]] int32_t lower_chunk_with_free(int cls, uint32_t below) {
  bit_set<chunk_limit>& with_free = classes[cls].with_free;
  for (;;) {
    int32_t k = with_free.highest_below(below);
    if (k < 0 || class_chunks[cls][k]->free_count > 0) return k;
    with_free.erase(static_cast<uint32_t>(k));
    below = static_cast<uint32_t>(k);
  }
}

uint32_t reuse_slot(int cls, int32_t* chunk_out) {
  size_class_state& sc = classes[cls];
  int32_t k = sc.highest_chunk_with_free;
  chunk_header* c = class_chunks[cls][k];
  uint32_t slot = c->highest_free;
  set_slot_free_bit(c, slot, false);
  c->free_count--;
  if (c->free_count > 0) {
    c->highest_free = static_cast<uint16_t>(highest_free_bit(c->free_bits));
  } else {
    sc.chunks_with_free--;
    if (sc.chunks_with_free > 0) {
      sc.with_free.erase(static_cast<uint32_t>(k));
      int32_t lower = lower_chunk_with_free(cls, static_cast<uint32_t>(k));
      if (lower < 0)
        sc.chunks_with_free = 0;
      else
        sc.highest_chunk_with_free = static_cast<uint16_t>(lower);
    }
  }
  *chunk_out = k;
  return slot;
}

block_handle class_alloc(int cls, void** out) {
  size_class_state& sc = classes[cls];
  int32_t chunk = 0;
  uint32_t slot = 0;
  chunk_header**& chunks = class_chunks[cls];
  if (chunks == nullptr || chunks[0] == nullptr) {
    // The first chunk (again, when making it ran out of memory before).
    if (chunks == nullptr) {
      chunks = static_cast<chunk_header**>(heap_alloc_zeroed(chunk_table_step * sizeof(chunk_header*)));
      sc.capacity = chunk_table_step;
      store_in_use = true;
    }
    chunk_new(sc, cls, 0);
  } else if (sc.chunks_with_free == 0) {
    chunk_header* c = chunks[sc.current];
    if (c->next_fresh < slots_per_chunk[cls]) {
      chunk = sc.current;
      slot = c->next_fresh++;
    } else {
      chunk = sc.current + 1;
      chunk_new(sc, cls, chunk);
    }
  } else {
    slot = reuse_slot(cls, &chunk);
  }
  block_handle b = static_cast<uint32_t>(cls) << 20 | static_cast<uint32_t>(chunk) << 8 | slot;
  *out = block_ptr(b);
  return b;
}

// Big-block entries only block_alloc_reserved may take.
constexpr uint32_t big_reserved_entries = 16;

block_handle big_alloc(uint32_t bytes, void** out, uint32_t limit) {
  store_in_use = true;
  uint32_t index;
  if (big_free_entries > 0) {
    index = big_highest_free;
    big_free_set.erase(index);
    big_free_entries--;
    if (big_free_entries > 0) {
      int32_t lower = big_free_set.highest_below(index);
      if (lower >= 0) {
        big_highest_free = static_cast<uint32_t>(lower);
      } else {
        big_free_entries = 0;
        big_highest_free = 0;
      }
    }
  } else {
    if (big_next_fresh >= limit) raise_eval_error(1430, "buffer Overflow(area 15)");
    if (big_next_fresh >= big_capacity) big = grow_table(big, &big_capacity, big_step, big_static);
    index = big_next_fresh++;
  }
  big[index] = heap_alloc(bytes == 0 ? 1 : bytes);
  *out = big[index];
  return 0xF00000 | index;
}

void class_free(block_handle b) {
  int cls = static_cast<int>(class_of(b));
  size_class_state& sc = classes[cls];
  int32_t k = (b >> 8) & 0xFFF;
  uint32_t slot = b & 0xFF;
  chunk_header* c = class_chunks[cls][k];
  if (slot_free_bit(c, slot)) return;  // already free: a double release
  bool had_no_chunk = sc.chunks_with_free == 0;
  if (c->free_count == 0) {
    sc.with_free.insert(static_cast<uint32_t>(k));
    sc.chunks_with_free++;
    c->highest_free = static_cast<uint16_t>(slot);
  } else if (slot > c->highest_free) {
    c->highest_free = static_cast<uint16_t>(slot);
  }
  set_slot_free_bit(c, slot, true);
  c->free_count++;
  if (had_no_chunk || k > sc.highest_chunk_with_free) sc.highest_chunk_with_free = static_cast<uint16_t>(k);
}

void big_free(block_handle b) {
  uint32_t index = b & 0xFFFFF;
  if (index >= big_next_fresh || big[index] == nullptr) return;
  heap_free(big[index]);
  big[index] = nullptr;
  big_free_set.insert(index);
  if (big_free_entries == 0 || index > big_highest_free) big_highest_free = index;
  big_free_entries++;
}

// ---- freeing without recursion -------------------------------------------
// Values whose last holder went away wait here, so that freeing a deeply
// nested value never grows the C++ stack.

uint32_t* free_work = nullptr;
uint32_t free_work_count = 0;
uint32_t free_work_capacity = 0;
bool free_draining = false;

void free_work_push(value_handle h) {
  store_in_use = true;
  if (free_work_count == free_work_capacity) {
    uint32_t fresh_capacity = free_work_capacity == 0 ? 256 : free_work_capacity * 2;
    auto* fresh = static_cast<uint32_t*>(heap_alloc(fresh_capacity * sizeof(uint32_t)));
    if (free_work_count) std::memcpy(fresh, free_work, free_work_count * sizeof(uint32_t));
    heap_free(free_work);
    free_work = fresh;
    free_work_capacity = fresh_capacity;
  }
  free_work[free_work_count++] = h;
}

// A holder of h goes away; h joins the work list when it must be freed.
void release_child(value_handle h) {
  if (is_uncounted(h)) return;
  uint8_t* header = value_header(h);
  uint8_t count = *header >> 4;
  if (count == saturated_count) return;
  if (count > 1) {
    *header = static_cast<uint8_t>(*header - 0x10);
    return;
  }
  if (count == 1) *header = static_cast<uint8_t>(*header & 0x0F);
  free_work_push(h);
}

void release_handles(const uint32_t* handles, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) release_child(handles[i]);
}

void release_pairs(const value_pair* pairs, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) release_child(pairs[i].value);
}

// Frees one value whose children are released onto the work list.
void free_one(value_handle h) {
  value_kind kind = kind_of(h);
  switch (kind) {
    case value_kind::sql_object:
    case value_kind::error:
    case value_kind::regexp:
      block_free(h & 0xFFFFFF);
      return;
    case value_kind::integer:
    case value_kind::date:
    case value_kind::float_:
      cell_free(h);
      return;
    case value_kind::string:
      block_free(cell_as<string_cell>(h)->text);
      cell_free(h);
      return;
    case value_kind::array:
    case value_kind::assoc: {
      auto* a = cell_as<array_cell>(h);
      if (kind == value_kind::array)
        release_handles(block_as<uint32_t>(a->elements), a->count);
      else
        release_pairs(block_as<value_pair>(a->elements), a->count);
      if (kind == value_kind::assoc && has_pair_index(cell_ptr(h))) pair_index_free(cell_ptr(h));
      block_free(a->elements);
      cell_free(h);
      return;
    }
    case value_kind::hash: {
      auto* hc = cell_as<hash_cell>(h);
      release_pairs(block_as<value_pair>(hc->pairs), hc->count);
      if (has_pair_index(cell_ptr(h))) pair_index_free(cell_ptr(h));
      block_free(hc->pairs);
      cell_free(h);
      return;
    }
    case value_kind::op_node: {
      auto* n = cell_as<op_node>(h);
      uint32_t count = node_operand_count(n);
      if (count <= 2 && n->count != long_node_count) {
        if (count >= 1) release_child(n->operand1);
        if (count == 2) release_child(n->operand2);
      } else {
        release_handles(block_as<uint32_t>(n->operand1), count);
        block_free(n->operand1);
      }
      cell_free(h);
      return;
    }
    case value_kind::function: {
      auto* f = cell_as<function_cell>(h);
      release_child(f->body);
      if (f->param_count != 0 || f->local_count != 0) {
        release_handles(block_as<uint32_t>(f->names), f->param_count);
        block_free(f->names);
      }
      cell_free(h);
      return;
    }
    default:
      return;  // names, Connections and kind 4 are never freed
  }
}

// Integers, floats and Dates hold nothing: with the work list empty (no
// drain running), freeing one directly is what the drain would do.
bool is_scalar_cell_kind(value_kind k) {
  return k == value_kind::integer || k == value_kind::float_ || k == value_kind::date;
}

void free_drain() {
  free_draining = true;
  while (free_work_count > 0) free_one(free_work[--free_work_count]);
  free_draining = false;
}

// Empties every table, clearing only what was used since the last reset.
void clear_tables() {
  release_part(0, &cells_committed);
  release_part(cell_range_bytes, &arena_committed);
  auto opened_areas = static_cast<size_t>(bump_area + 1);
  std::memset(areas, 0, opened_areas * sizeof(area_entry));
  std::memset(free_cell_bits, 0, opened_areas * sizeof(cell_bits));
  bump_area = -1;
  bump_index = 0;
  bump_floor = 0;
  total_free_cells = 0;
  highest_free_area = -1;
  areas_with_free.clear();
  std::memset(arena_used, 0, static_cast<size_t>(arena_last_used + 1) * sizeof(uint32_t));
  arena_first_try = 0;
  arena_last_used = -1;
  for (int cls = 1; cls <= size_class_count; cls++) {
    if (class_chunks[cls] == nullptr) continue;
    heap_free(class_chunks[cls]);
    class_chunks[cls] = nullptr;
    classes[cls] = size_class_state{};
  }
  if (big != big_static) heap_free(big);
  std::memset(big_static, 0, (big_next_fresh < big_initial ? big_next_fresh : big_initial) * sizeof(void*));
  big = big_static;
  big_capacity = big_initial;
  big_next_fresh = big_free_entries = big_highest_free = 0;
  big_free_set.clear();
  free_work_count = 0;
  pair_index_reset();
  store_in_use = false;
}

}  // namespace

// ---- heap funnel -----------------------------------------------------------

void* heap_alloc(size_t bytes) {
  if (emergency_reserve == nullptr) emergency_reserve = std::malloc(emergency_reserve_size);
  if (fail_countdown != 0 && --fail_countdown == 0) heap_exhausted();
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) heap_exhausted();
  return p;
}

void* heap_alloc_zeroed(size_t bytes) {
  void* p = heap_alloc(bytes);
  std::memset(p, 0, bytes == 0 ? 1 : bytes);
  return p;
}

void* heap_try_alloc(size_t bytes) {
  if (fail_countdown != 0 && --fail_countdown == 0) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void heap_free(void* p) { std::free(p); }

void heap_fail_after(uint32_t n) { fail_countdown = n; }

// ---- store ------------------------------------------------------------------

int size_class_slot_size(int cls) { return size_class_slot_bytes[cls]; }
int size_class_slots_per_chunk(int cls) { return slots_per_chunk[cls]; }
int size_class_for(uint32_t bytes) {
  uint32_t n = bytes / 32;
  return n < 64 ? class_by_32[n] : 15;
}

void store_reset() {
  if (store_in_use) clear_tables();
  phase = store_phase::load;
  g_store.module_index = 0;
  g_store.eval_text_flag = 0;
}

store_phase store_get_phase() { return phase; }
void store_set_phase(store_phase p) { phase = p; }

value_cell* cell_alloc(value_kind kind, value_handle* out, uint32_t initial_count) {
  uint32_t area = 0, index = 0;
  value_cell* cell = (phase == store_phase::run && total_free_cells >= 1)
                         ? reuse_free_cell(&area, &index)
                         : bump_cell(&area, &index);
  std::memset(cell, 0, sizeof(value_cell));
  cell->header = header_of(static_cast<uint8_t>(initial_count), kind);
  *out = static_cast<uint32_t>(kind) << 24 | area << 8 | index;
  return cell;
}

void cell_free(value_handle h) {
  uint32_t a = (h >> 8) & 0xFFF;
  uint32_t index = h & 0xFF;
  area_entry& area = areas[a];
  uint64_t& bits = free_cell_bits[a][index >> 6];
  uint64_t bit = uint64_t{1} << (index & 63);
  if (bits & bit) return;  // already free: a double release
  bits |= bit;
  cell_at(a, index)->header = free_cell_header;
  if (area.free_count == 0) {
    area.highest_free = index;
    areas_with_free.insert(a);
  } else if (index > area.highest_free) {
    area.highest_free = index;
  }
  area.free_count++;
  if (total_free_cells == 0 || static_cast<int32_t>(a) > highest_free_area)
    highest_free_area = static_cast<int32_t>(a);
  total_free_cells++;
}


block_handle block_alloc(int32_t bytes, void** out) {
  if (bytes < 0) bytes = 0;
  if (phase == store_phase::load) return block_alloc_arena(static_cast<uint32_t>(bytes), out);
  int cls = size_class_for(static_cast<uint32_t>(bytes));
  if (cls == 15) return big_alloc(static_cast<uint32_t>(bytes), out, big_block_limit - big_reserved_entries);
  return class_alloc(cls, out);
}

block_handle block_alloc_reserved(int32_t bytes, void** out) {
  return big_alloc(static_cast<uint32_t>(bytes < 0 ? 0 : bytes), out, big_block_limit);
}

block_handle block_alloc_arena(uint32_t bytes, void** out) {
  uint32_t w = (bytes + 4) / 4;
  int32_t p = arena_first_try;
  for (; p <= arena_last_used; p++) {
    uint32_t& used = arena_used[p];
    if (used + w <= arena_page_words) {
      uint32_t word = used;
      used += w;
      uint32_t* words = arena_words(static_cast<uint32_t>(p)) + word;
      std::memset(words, 0, w * 4);
      *out = words;
      return static_cast<uint32_t>(p) << 10 | word;
    }
  }
  // Fresh pages, zero since the range was reserved or last given back.
  uint32_t q = w / arena_page_words;
  if (p + static_cast<int32_t>(q) >= arena_page_limit)
    raise_eval_error(1435, "Buffer Overflow(Area Free)");
  commit_arena((static_cast<size_t>(p) + q + 1) * page_bytes);
  for (uint32_t i = 0; i < q; i++) arena_used[p + i] = arena_page_words;
  arena_used[p + q] = w - q * arena_page_words;
  arena_last_used = p + static_cast<int32_t>(q);
  *out = arena_words(static_cast<uint32_t>(p));
  return static_cast<uint32_t>(p) << 10;
}

void block_free(block_handle b) {
  if (phase == store_phase::load) return;
  uint32_t cls = class_of(b);
  if (cls == 0) return;
  if (cls == 15)
    big_free(b);
  else
    class_free(b);
}

uint32_t block_room(block_handle b) {
  uint32_t cls = class_of(b);
  if (cls == 0) return 0;
  if (cls == 15) return static_cast<uint32_t>(malloc_usable_size(big[b & 0xFFFFF]));
  return size_class_slot_bytes[cls];
}

bool block_slot_is_free(block_handle b) {
  uint32_t cls = class_of(b);
  if (cls == 0) return false;
  if (cls == 15) return big[b & 0xFFFFF] == nullptr;
  return slot_free_bit(class_chunks[cls][(b >> 8) & 0xFFF], b & 0xFF);
}

// ---- reference counts -------------------------------------------------------

uint8_t* value_header(value_handle h) {
  if (is_block_kind(kind_of(h))) return static_cast<uint8_t*>(block_ptr(h & 0xFFFFFF));
  return &cell_ptr(h)->header;
}

value_handle value_retain_block(value_handle h) {
  uint8_t* header = value_header(h);
  if ((*header >> 4) != saturated_count) *header = static_cast<uint8_t>(*header + 0x10);
  return h;
}

void value_release_last(value_handle h) {
  if (!free_draining && is_scalar_cell_kind(kind_of(h))) {
    cell_free(h);
    return;
  }
  release_child(h);
  if (!free_draining) free_drain();
}

void value_unretain(value_handle h) {
  if (is_uncounted(h)) return;
  uint8_t* header = value_header(h);
  uint8_t count = *header >> 4;
  if (count >= 1 && count <= 14) *header = static_cast<uint8_t>(*header - 0x10);
}

void value_free(value_kind kind, value_handle h) {
  if (kind == value_kind::name || kind == value_kind::integer_key) return;
  if (!free_draining && is_scalar_cell_kind(kind)) {
    cell_free(h);
    return;
  }
  free_work_push(h);
  if (!free_draining) free_drain();
}

void release_handle_block(block_handle b, int32_t n) {
  release_handles(block_as<uint32_t>(b), n < 0 ? 0 : static_cast<uint32_t>(n));
  block_free(b);
  if (!free_draining) free_drain();
}

void release_pair_block(block_handle b, int32_t n) {
  release_pairs(block_as<value_pair>(b), n < 0 ? 0 : static_cast<uint32_t>(n));
  block_free(b);
  if (!free_draining) free_drain();
}

// ---- constructors -------------------------------------------------------------

value_handle array_new(uint32_t count, uint32_t capacity, array_cell** out) {
  if (uint64_t{capacity} * sizeof(uint32_t) > INT32_MAX) raise_out_of_memory();
  void* p;
  block_handle b = block_alloc(static_cast<int32_t>(capacity * sizeof(uint32_t)), &p);
  value_handle h;
  auto* a = reinterpret_cast<array_cell*>(cell_alloc(value_kind::array, &h, 0));
  a->elements = b;
  a->count = count;
  a->capacity = capacity;
  *out = a;
  return h;
}

value_handle pairs_new(value_kind kind, uint32_t capacity) {
  value_handle h;
  value_cell* cell = cell_alloc(kind, &h, 0);
  void* block;
  block_handle pairs = block_alloc(static_cast<int32_t>(capacity * sizeof(value_pair)), &block);
  if (kind == value_kind::hash) {
    auto* hc = reinterpret_cast<hash_cell*>(cell);
    hc->pairs = pairs;
    hc->capacity = static_cast<uint16_t>(capacity);
  } else {
    auto* a = reinterpret_cast<assoc_cell*>(cell);
    a->pairs = pairs;
    a->capacity = capacity;
  }
  return h;
}

value_handle hash_create(const value_pair* pairs, int32_t n) {
  if (n < 0) n = 0;
  if (n > 65525) raise_eval_error(1435, "Buffer Overflow(Hash %d)", n);
  value_handle h = pairs_new(value_kind::hash, static_cast<uint32_t>(container_room(n)));
  auto* hc = cell_as<hash_cell>(h);
  hc->count = static_cast<uint16_t>(n);
  value_pair* dst = block_as<value_pair>(hc->pairs);
  for (int32_t i = 0; i < n; i++) {
    dst[i] = pairs[i];
    value_retain(pairs[i].value);
  }
  return h;
}

value_handle node_create(uint8_t opcode, int32_t n, const uint32_t* operands, uint32_t position) {
  value_handle h;
  auto* node = reinterpret_cast<op_node*>(cell_alloc(value_kind::op_node, &h, 0));
  node->opcode = opcode;
  bool step_point = opcode >= opcode_first && opcode < opcode_first + step_table_size &&
                    g_store.step_table != nullptr && g_store.step_table[opcode - opcode_first] != 0;
  node->step = static_cast<uint8_t>(g_store.module_index |
                                    (step_point ? g_store.eval_text_flag : step_no_point));
  if (n < 0) n = 0;
  if (opcode == opcode_block && n >= 255) {
    node->count = long_node_count;
    node->position = static_cast<uint32_t>(n);
  } else {
    node->count = static_cast<uint8_t>(n);
    node->position = position;
  }
  if (n <= 2 && node->count != long_node_count) {
    if (n >= 1) node->operand1 = value_retain(operands[0]);
    if (n == 2) node->operand2 = value_retain(operands[1]);
    return h;
  }
  void* block;
  node->operand1 = block_alloc(n * 4, &block);
  auto* dst = static_cast<uint32_t*>(block);
  for (int32_t i = 0; i < n; i++) dst[i] = value_retain(operands[i]);
  return h;
}

value_handle get_self_16(const void* address) {
  auto p = reinterpret_cast<uintptr_t>(address);
  auto cells = reinterpret_cast<uintptr_t>(store_detail::range);
  if (cells != 0 && p >= cells && p - cells < static_cast<size_t>(bump_area + 1) * area_bytes) {
    uint8_t kind = static_cast<uint8_t>(*static_cast<const uint8_t*>(address) & 0x0F);
    return static_cast<uint32_t>(kind) << 24 | static_cast<uint32_t>((p - cells) / sizeof(value_cell));
  }
  raise_eval_error(2495, "システム・エラー(get_self_16)");
}

void store_start_fresh_area_and_page() {
  if (bump_area >= 0) bump_floor = bump_area + 1;
  if (arena_last_used >= 0) arena_first_try = arena_last_used + 1;
}

uint32_t store_install_cell_areas(uint32_t area_count, uint32_t cell_count, value_cell** cells) {
  int32_t base = bump_floor > bump_area ? bump_floor : bump_area + 1;
  if (area_count == 0) return static_cast<uint32_t>(base);
  if (base + static_cast<int64_t>(area_count) >= cell_area_limit)
    raise_eval_error(1435, "Buffer Overflow(Area DW16)");
  uint32_t end = static_cast<uint32_t>(base) + area_count;
  commit_cells(size_t{end} * area_bytes);
  *cells = cell_at(static_cast<uint32_t>(base), 0);
  bump_area = static_cast<int32_t>(end - 1);
  bump_index = cell_count - (area_count - 1) * cells_per_area;
  return static_cast<uint32_t>(base);
}

uint32_t store_install_arena_pages(uint32_t page_count, const uint32_t* used, uint32_t** words) {
  int32_t base = arena_first_try > arena_last_used ? arena_first_try : arena_last_used + 1;
  if (page_count == 0) return static_cast<uint32_t>(base);
  if (base + static_cast<int64_t>(page_count) >= arena_page_limit)
    raise_eval_error(1435, "Buffer Overflow(Area Free)");
  uint32_t end = static_cast<uint32_t>(base) + page_count;
  commit_arena(size_t{end} * page_bytes);
  for (uint32_t i = 0; i < page_count; i++) arena_used[static_cast<uint32_t>(base) + i] = used[i];
  *words = arena_words(static_cast<uint32_t>(base));
  arena_last_used = static_cast<int32_t>(end - 1);
  return static_cast<uint32_t>(base);
}

uint32_t store_area_count() { return static_cast<uint32_t>(bump_area + 1); }
uint32_t store_page_count() { return static_cast<uint32_t>(arena_last_used + 1); }
uint32_t store_page_used(uint32_t page) { return arena_used[page]; }

store_stats store_get_stats() {
  uint32_t big_used = 0;
  for (uint32_t i = 0; i < big_next_fresh; i++) big_used += big[i] != nullptr;
  return {bump_area, static_cast<int32_t>(bump_index), total_free_cells, arena_last_used, big_used};
}

}  // namespace zolk

// The hidden index beside the pairs of associative arrays and Hashes.
#include "engine/pair_index.h"

#include <cstdint>
#include <cstring>

namespace zolk {

namespace {

constexpr uint32_t integer_key_bits = 0xFFFFFF;
constexpr uint32_t record_limit = 0x1000000;
constexpr uint32_t first_slot_count = 32;
constexpr int64_t largest_unknown = -2;
// How far below a removed largest key the next one is looked for.
constexpr int64_t largest_probe = 32;

struct index_slot {
  uint32_t key;       // without flag bits
  uint32_t position;  // pair position + 1; 0 marks an empty slot
};

struct index_record {
  const value_cell* owner;  // nullptr: a free record
  bool valid;          // slots describe `block` with `count` pairs
  block_handle block;
  uint32_t count;
  uint32_t mask;       // slot count - 1
  uint32_t shift;      // 32 - log2(slot count)
  index_slot* slots;
  int64_t largest;     // largest integer key, -1 none, or largest_unknown
  uint32_t next_free;  // free records form a list
};

index_record* records = nullptr;
uint32_t record_capacity = 0;
uint32_t record_used = 1;  // record 0 is never used: number 0 means none
uint32_t first_free = 0;

struct pair_source {
  const value_pair* pairs;
  block_handle block;
  uint32_t count;
};

pair_source source_of(const value_cell* c) {
  if ((c->header & 0x0F) == static_cast<uint8_t>(value_kind::hash)) {
    auto* h = reinterpret_cast<const hash_cell*>(c);
    return {block_as<value_pair>(h->pairs), h->pairs, h->count};
  }
  auto* a = reinterpret_cast<const assoc_cell*>(c);
  return {block_as<value_pair>(a->pairs), a->pairs, a->count};
}

// Record numbers by owner cell: an open-addressing table beside the cells,
// so that the cells themselves keep bytes 1-3 zero.
struct owner_slot {
  const value_cell* owner;  // nullptr: an empty slot
  uint32_t number;
};
constexpr uint32_t first_owner_slots = 64;
owner_slot* owners = nullptr;
uint32_t owner_mask = 0;
uint32_t owner_count = 0;

uint32_t owner_home(const value_cell* c) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(c) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & owner_mask;
}

owner_slot* owner_find(const value_cell* c) {
  if (owner_count == 0) return nullptr;
  for (uint32_t i = owner_home(c);; i = (i + 1) & owner_mask) {
    if (owners[i].owner == c) return &owners[i];
    if (owners[i].owner == nullptr) return nullptr;
  }
}

void owner_place(const value_cell* c, uint32_t n) {
  uint32_t i = owner_home(c);
  while (owners[i].owner != nullptr) i = (i + 1) & owner_mask;
  owners[i] = {c, n};
}

// Room for one more owner at most half load.
void owners_reserve() {
  if (owners != nullptr && uint64_t{owner_count + 1} * 2 <= uint64_t{owner_mask} + 1) return;
  uint32_t old_size = owners == nullptr ? 0 : owner_mask + 1;
  uint32_t size = old_size == 0 ? first_owner_slots : old_size * 2;
  auto* fresh = static_cast<owner_slot*>(heap_alloc_zeroed(size_t{size} * sizeof(owner_slot)));
  owner_slot* old = owners;
  owners = fresh;
  owner_mask = size - 1;
  for (uint32_t i = 0; i < old_size; i++)
    if (old[i].owner != nullptr) owner_place(old[i].owner, old[i].number);
  heap_free(old);
}

// Takes the owner's slot out, moving later slots of its probe run back.
void owner_remove(owner_slot* slot) {
  uint32_t hole = static_cast<uint32_t>(slot - owners);
  for (uint32_t j = (hole + 1) & owner_mask; owners[j].owner != nullptr; j = (j + 1) & owner_mask) {
    uint32_t h = owner_home(owners[j].owner);
    bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (!stays) {
      owners[hole] = owners[j];
      hole = j;
    }
  }
  owners[hole] = {nullptr, 0};
  owner_count--;
}

index_record* record_of(value_cell* c) {
  owner_slot* slot = owner_find(c);
  return slot == nullptr ? nullptr : &records[slot->number];
}

int32_t scan(const pair_source& s, uint32_t key) {
  for (uint32_t i = 0; i < s.count; i++)
    if ((s.pairs[i].key & handle_mask) == key) return static_cast<int32_t>(i);
  return -1;
}

int64_t scan_largest(const pair_source& s) {
  int64_t largest = -1;
  for (uint32_t i = 0; i < s.count; i++)
    if (is_integer_key(s.pairs[i].key) && (s.pairs[i].key & integer_key_bits) > largest)
      largest = s.pairs[i].key & integer_key_bits;
  return largest;
}

// Keys that differ in their low 3 bits alone share a group of eight
// neighbouring slots; the groups are spread by the rest of the key. A run of
// keys made one after another (atoms, integer keys) thus reads a few cache
// lines instead of one per key.
uint32_t home(const index_record& r, uint32_t key) {
  return ((key >> 3) * 0x9E3779B1u) >> (r.shift + 3) << 3 | (key & 7);
}

// Adds a pair position unless an earlier pair has the key (the first wins,
// as in a scan).
void slots_insert(index_record& r, uint32_t key, uint32_t position) {
  for (uint32_t i = home(r, key);; i = (i + 1) & r.mask) {
    index_slot& s = r.slots[i];
    if (s.position == 0) {
      s = {key, position + 1};
      break;
    }
    if (s.key == key) return;
  }
  if (r.largest != largest_unknown && is_integer_key(key) && (key & integer_key_bits) > r.largest)
    r.largest = key & integer_key_bits;
}

int32_t slots_find(const index_record& r, uint32_t key) {
  for (uint32_t i = home(r, key);; i = (i + 1) & r.mask) {
    const index_slot& s = r.slots[i];
    if (s.position == 0) return -1;
    if (s.key == key) return static_cast<int32_t>(s.position - 1);
  }
}

// Takes out the slot of the pair at `position` (none when an earlier pair
// holds the key), moving later slots of the probe run back into the hole.
void slots_remove(index_record& r, uint32_t key, uint32_t position) {
  uint32_t hole = home(r, key);
  for (;; hole = (hole + 1) & r.mask) {
    if (r.slots[hole].position == 0) return;
    if (r.slots[hole].key == key) break;
  }
  if (r.slots[hole].position != position + 1) return;
  for (uint32_t j = (hole + 1) & r.mask; r.slots[j].position != 0; j = (j + 1) & r.mask) {
    uint32_t h = home(r, r.slots[j].key);
    bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (!stays) {
      r.slots[hole] = r.slots[j];
      hole = j;
    }
  }
  r.slots[hole] = {0, 0};
}

// Fills the record from the pairs, with slots for at least twice the count.
void rebuild(index_record& r, const pair_source& s) {
  r.valid = false;
  uint32_t size = first_slot_count;
  uint32_t shift = 32 - 5;
  while (size < uint64_t{s.count} * 2 + 2) {
    size *= 2;
    shift--;
  }
  if (r.slots == nullptr || r.mask + 1 != size) {
    heap_free(r.slots);
    r.slots = nullptr;
    r.slots = static_cast<index_slot*>(heap_alloc_zeroed(size_t{size} * sizeof(index_slot)));
  } else {
    std::memset(r.slots, 0, size_t{size} * sizeof(index_slot));
  }
  r.mask = size - 1;
  r.shift = shift;
  r.largest = -1;
  for (uint32_t i = 0; i < s.count; i++) slots_insert(r, s.pairs[i].key & handle_mask, i);
  r.block = s.block;
  r.count = s.count;
  r.valid = true;
}

// A new record for c, or nullptr when every record number is taken.
index_record* record_new(value_cell* c) {
  owners_reserve();
  uint32_t n = first_free;
  if (n != 0) {
    first_free = records[n].next_free;
  } else {
    if (record_used >= record_limit) return nullptr;
    if (record_used >= record_capacity) {
      uint32_t capacity = record_capacity == 0 ? 64 : record_capacity * 2;
      auto* fresh = static_cast<index_record*>(heap_alloc(size_t{capacity} * sizeof(index_record)));
      if (record_used > 1) std::memcpy(fresh, records, size_t{record_used} * sizeof(index_record));
      heap_free(records);
      records = fresh;
      record_capacity = capacity;
    }
    n = record_used++;
  }
  records[n] = {c, false, 0, 0, 0, 0, nullptr, -1, 0};
  owner_place(c, n);
  owner_count++;
  return &records[n];
}

// c's record describing its current pairs, built when missing or out of
// step; nullptr when no record can be had.
index_record* ready_record(value_cell* c, const pair_source& s) {
  index_record* r = record_of(c);
  if (r == nullptr) r = record_new(c);
  if (r == nullptr) return nullptr;
  if (!r->valid || r->count != s.count || r->block != s.block) rebuild(*r, s);
  return r;
}

// The largest integer key once the largest one, `gone`, was removed: the
// keys just below it are tried, else it is left to a scan when asked for.
int64_t largest_below(const index_record& r, int64_t gone) {
  for (int64_t k = gone - 1; k >= 0 && k >= gone - largest_probe; k--)
    if (slots_find(r, integer_key(static_cast<int32_t>(k)) & handle_mask) >= 0) return k;
  return gone <= largest_probe ? -1 : largest_unknown;
}

}  // namespace

int32_t pairs_find(value_cell* c, uint32_t key) {
  pair_source s = source_of(c);
  key &= handle_mask;
  if (s.count <= pair_index_threshold) return scan(s, key);
  index_record* r = ready_record(c, s);
  if (r == nullptr) return scan(s, key);
  int32_t i = slots_find(*r, key);
  if (i < 0 || (static_cast<uint32_t>(i) < s.count && (s.pairs[i].key & handle_mask) == key)) return i;
  r->valid = false;  // a writer changed keys unannounced
  return scan(s, key);
}

void pairs_appended(value_cell* c, uint32_t first) {
  index_record* r = record_of(c);
  if (r == nullptr) return;
  pair_source s = source_of(c);
  if (!r->valid || r->count != first) {
    r->valid = false;
    return;
  }
  if (uint64_t{s.count} * 2 + 2 > r->mask + 1) {
    rebuild(*r, s);
    return;
  }
  for (uint32_t i = first; i < s.count; i++) slots_insert(*r, s.pairs[i].key & handle_mask, i);
  r->block = s.block;
  r->count = s.count;
}

void pairs_last_removed(value_cell* c, uint32_t key) {
  index_record* r = record_of(c);
  if (r == nullptr) return;
  pair_source s = source_of(c);
  if (!r->valid || r->count != s.count + 1) {
    r->valid = false;
    return;
  }
  key &= handle_mask;
  slots_remove(*r, key, s.count);
  r->block = s.block;
  r->count = s.count;
  if (is_integer_key(key) && (key & integer_key_bits) == r->largest)
    r->largest = largest_below(*r, key & integer_key_bits);
}

void pairs_changed(value_cell* c) {
  index_record* r = record_of(c);
  if (r != nullptr) r->valid = false;
}

int64_t pairs_largest_integer_key(value_cell* c) {
  pair_source s = source_of(c);
  if (s.count <= pair_index_threshold) return scan_largest(s);
  index_record* r = ready_record(c, s);
  if (r == nullptr) return scan_largest(s);
  if (r->largest == largest_unknown) r->largest = scan_largest(s);
  return r->largest;
}

bool has_pair_index(const value_cell* c) { return owner_find(c) != nullptr; }

void pair_index_free(value_cell* c) {
  owner_slot* slot = owner_find(c);
  if (slot == nullptr) return;
  index_record* r = &records[slot->number];
  owner_remove(slot);
  heap_free(r->slots);
  uint32_t n = static_cast<uint32_t>(r - records);
  *r = {nullptr, false, 0, 0, 0, 0, nullptr, -1, first_free};
  first_free = n;
}

void pair_index_reset() {
  for (uint32_t n = 1; n < record_used; n++) heap_free(records[n].slots);
  heap_free(records);
  records = nullptr;
  record_capacity = 0;
  heap_free(owners);
  owners = nullptr;
  owner_mask = 0;
  owner_count = 0;
  record_used = 1;
  first_free = 0;
}

}  // namespace zolk

// The process-wide name table: names interned once as atoms, found through a hash index.
#include "engine/names.h"

#include <cstring>
#include <initializer_list>

#include "engine/errors.h"
#include "engine/value_store.h"

namespace zolk {
namespace {

constexpr uint32_t growth_step = 2048;
// 256 names at half load: one page to clear at start; the index doubles on the heap.
constexpr uint32_t initial_slot_count = 512;
// An atom is also a kind-0 value handle, which holds 24 bits.
constexpr uint32_t atom_limit = 1u << 24;
constexpr uint32_t empty_slot = 0xFFFFFFFF;

// A slot of the open-addressing index: the text's hash and its atom.
struct index_slot {
  uint32_t text_hash;
  uint32_t atom;
};

struct predefined_name {
  const char* text;
  uint32_t length;
};
constexpr predefined_name predefined_names[] = {
#define ZOLK_ATOM_TEXT(id, text) {text, sizeof(text) - 1},
    ZOLK_PREDEFINED_ATOMS(ZOLK_ATOM_TEXT)
#undef ZOLK_ATOM_TEXT
};

// The index hashes the whole text: name_hash ignores every 17th byte and
// gives few distinct values for numbered names (k00000..k99999 share 181).
constexpr uint32_t text_hash(const char* text, uint32_t length) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < length; i++) h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
  return h ^ (h >> 15);
}

// The first storage of the table, holding from the start what interning the
// predefined atoms in order makes of it (computed at compile time, so that a
// fresh process does not build it).
struct initial_storage {
  name_entry entries[growth_step];
  char pool[growth_step];
  index_slot slots[initial_slot_count];
  uint32_t pool_used;
};

constexpr initial_storage predefined_storage() {
  initial_storage t{};
  for (index_slot& slot : t.slots) slot = {0, empty_slot};
  for (uint32_t a = 0; a < predefined_atom_count; a++) {
    const predefined_name& p = predefined_names[a];
    name_entry& e = t.entries[a];
    e.length = static_cast<uint8_t>(p.length);
    e.key = name_key(p.length, name_hash(p.text, p.length));
    e.offset = t.pool_used;
    for (uint32_t i = 0; i < p.length; i++) t.pool[t.pool_used + i] = p.text[i];
    t.pool_used += p.length + 2;  // the NUL and the spare byte
    uint32_t h = text_hash(p.text, p.length);
    uint32_t i = h & (initial_slot_count - 1);
    while (t.slots[i].atom != empty_slot) i = (i + 1) & (initial_slot_count - 1);
    t.slots[i] = {h, a};
  }
  return t;
}

initial_storage initial = predefined_storage();
constexpr uint32_t predefined_pool_used = predefined_storage().pool_used;
name_entry* const initial_entries = initial.entries;
char* const initial_pool = initial.pool;
index_slot* const initial_slots = initial.slots;

struct name_table {
  name_entry* entries = initial_entries;
  uint32_t capacity = growth_step;
  int32_t entries_on_heap = 0;
  uint32_t count = predefined_atom_count;
  char* pool = initial_pool;
  uint32_t pool_capacity = growth_step;
  uint32_t pool_used = predefined_pool_used;
  int32_t pool_on_heap = 0;
  index_slot* slots = initial_slots;
  uint32_t slot_mask = initial_slot_count - 1;
};
name_table table;
// The table holds the predefined atoms alone, as a reset leaves it.
bool table_as_reset = true;

bool same_text(name_atom a, const char* text, uint32_t length) {
  const name_entry& e = table.entries[a];
  return e.length == length && std::memcmp(table.pool + e.offset, text, length) == 0;
}

// The slot holding the name, or the empty slot where it would go.
index_slot* probe(index_slot* slots, uint32_t mask, const char* text, uint32_t length,
                  uint32_t h) {
  for (uint32_t i = h & mask;; i = (i + 1) & mask) {
    index_slot* s = &slots[i];
    if (s->atom == empty_slot || (s->text_hash == h && same_text(s->atom, text, length))) return s;
  }
}

void clear_slots(index_slot* slots, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) slots[i] = {0, empty_slot};
}

// Doubles the index, re-placing every atom by its stored hash.
void grow_slots() {
  uint32_t old_count = table.slot_mask + 1;  // at most 2 * atom_limit
  uint32_t new_count = old_count * 2;
  auto* fresh = static_cast<index_slot*>(heap_alloc(size_t{new_count} * sizeof(index_slot)));
  clear_slots(fresh, new_count);
  uint32_t mask = new_count - 1;
  for (uint32_t i = 0; i < old_count; i++) {
    const index_slot& s = table.slots[i];
    if (s.atom == empty_slot) continue;
    uint32_t j = s.text_hash & mask;
    while (fresh[j].atom != empty_slot) j = (j + 1) & mask;
    fresh[j] = s;
  }
  if (table.slots != initial_slots) heap_free(table.slots);
  table.slots = fresh;
  table.slot_mask = mask;
}

// The growth of a table beyond the `added` it needs: its size again while
// that stays within `limit`, so that interning n names copies the table only
// a logarithmic number of times.
uint64_t growth_for(uint64_t capacity, uint64_t added, uint64_t limit) {
  uint64_t doubled = capacity / growth_step * growth_step;
  return doubled > added && capacity + doubled <= limit ? doubled : added;
}

// Makes room in the pool for one more name of the given length.
void reserve_pool(uint32_t length) {
  uint64_t needed = uint64_t{table.pool_used} + length + 2;
  if (needed < table.pool_capacity) return;
  uint64_t added = ((needed - table.pool_capacity) / growth_step + 1) * growth_step;
  added = growth_for(table.pool_capacity, added, UINT32_MAX);
  if (table.pool_capacity + added > UINT32_MAX) raise_out_of_memory();
  table.pool = static_cast<char*>(table_grow(table.pool, &table.pool_capacity,
                                             static_cast<uint32_t>(added), 1, &table.pool_on_heap));
}

// Makes every structure ready for one more name before anything changes,
// so a failed growth leaves the table as it was.
void reserve_for_new_name(uint32_t length) {
  if (table.count >= atom_limit) raise_out_of_memory();
  if (table.count == table.capacity) {
    auto added = static_cast<uint32_t>(growth_for(table.capacity, growth_step, atom_limit));
    table.entries = static_cast<name_entry*>(table_grow(table.entries, &table.capacity, added,
                                                        sizeof(name_entry),
                                                        &table.entries_on_heap));
  }
  reserve_pool(length);
  if (uint64_t{table.count + 1} * 2 > uint64_t{table.slot_mask} + 1) grow_slots();
}

void release_heap_storage() {
  if (table.entries_on_heap) heap_free(table.entries);
  if (table.pool_on_heap) heap_free(table.pool);
  if (table.slots != initial_slots) heap_free(table.slots);
  table = name_table{};
}

bool image_is_sound(const name_entry* entries, uint32_t count, const char* pool,
                    uint32_t pool_bytes) {
  if (count < predefined_atom_count || count > atom_limit) return false;
  for (uint32_t i = 0; i < count; i++) {
    const name_entry& e = entries[i];
    if (uint64_t{e.offset} + e.length >= pool_bytes || pool[e.offset + e.length] != '\0') {
      return false;
    }
  }
  // Atom 32 is a name nothing uses: any text that is no other name.
  for (uint32_t i = 0; i < predefined_atom_count; i++) {
    const name_entry& e = entries[i];
    if (i == atom_reserved32) continue;
    if (e.length != predefined_names[i].length ||
        std::memcmp(pool + e.offset, predefined_names[i].text, e.length) != 0) {
      return false;
    }
  }
  return true;
}

uint32_t round_up_to_step(uint64_t n) {
  uint64_t r = (n + growth_step - 1) / growth_step * growth_step;
  if (r < growth_step) r = growth_step;
  if (r > UINT32_MAX) raise_out_of_memory();
  return static_cast<uint32_t>(r);
}

// Heap storage for an adopted table, freed again if a later allocation fails.
struct adopted_storage {
  void* entries = nullptr;
  void* pool = nullptr;
  void* slots = nullptr;
  ~adopted_storage() {
    for (void* p : {entries, pool, slots}) {
      if (p) heap_free(p);
    }
  }
};

uint32_t table_generation = 1;

}  // namespace

name_atom atom_intern(const char* text, uint32_t length, uint32_t hash) {
  if (length > name_length_limit) raise_eval_error(1005, "名前が長すぎます(%u Byte)", length);
  uint32_t h = text_hash(text, length);
  index_slot* s = probe(table.slots, table.slot_mask, text, length, h);
  if (s->atom != empty_slot) return s->atom;

  // A text taken from the pool itself would move with it.
  char copy[name_length_limit + 1];
  if (text >= table.pool && text < table.pool + table.pool_capacity) {
    std::memcpy(copy, text, length);
    text = copy;
  }
  reserve_for_new_name(length);
  table_as_reset = false;
  name_atom a = table.count;
  name_entry& e = table.entries[a];
  e = name_entry{};
  e.length = static_cast<uint8_t>(length);
  e.key = name_key(length, hash);
  e.offset = table.pool_used;
  std::memcpy(table.pool + table.pool_used, text, length);
  table.pool[table.pool_used + length] = '\0';
  table.pool[table.pool_used + length + 1] = '\0';  // the spare byte, stored in module images
  table.pool_used += length + 2;
  table.count++;
  *probe(table.slots, table.slot_mask, text, length, h) = {h, a};
  return a;
}

name_atom atom_intern_text(const char* text, uint32_t length) {
  uint32_t n = 0;
  while (n < length && text[n] != '\0') n++;
  return atom_intern(text, length, name_hash(text, n));
}

void names_reset() {
  table_generation++;
  if (table_as_reset) return;
  release_heap_storage();
  table.count = 0;
  table.pool_used = 0;
  clear_slots(initial_slots, initial_slot_count);
  for (const predefined_name& p : predefined_names) {
    atom_intern(p.text, p.length, name_hash(p.text, p.length));
  }
  table_as_reset = true;
}

bool names_adopt(const name_entry* entries, uint32_t count, const char* pool,
                 uint32_t pool_bytes) {
  if (table.count != predefined_atom_count || !image_is_sound(entries, count, pool, pool_bytes)) {
    return false;
  }
  uint32_t capacity = round_up_to_step(count);
  uint32_t pool_capacity = round_up_to_step(pool_bytes);
  uint32_t slot_count = initial_slot_count;
  while (slot_count < uint64_t{count} * 2) slot_count *= 2;

  adopted_storage fresh;
  if (capacity > growth_step) fresh.entries = heap_alloc(size_t{capacity} * sizeof(name_entry));
  if (pool_capacity > growth_step) fresh.pool = heap_alloc(pool_capacity);
  if (slot_count > initial_slot_count) fresh.slots = heap_alloc(size_t{slot_count} * sizeof(index_slot));

  table_generation++;
  table_as_reset = false;
  release_heap_storage();
  if (fresh.entries) table.entries = static_cast<name_entry*>(fresh.entries);
  if (fresh.pool) table.pool = static_cast<char*>(fresh.pool);
  if (fresh.slots) table.slots = static_cast<index_slot*>(fresh.slots);
  table.capacity = capacity;
  table.entries_on_heap = fresh.entries != nullptr;
  table.pool_capacity = pool_capacity;
  table.pool_on_heap = fresh.pool != nullptr;
  table.slot_mask = slot_count - 1;
  fresh.entries = fresh.pool = fresh.slots = nullptr;

  std::memcpy(table.entries, entries, size_t{count} * sizeof(name_entry));
  std::memcpy(table.pool, pool, pool_bytes);
  table.pool_used = pool_bytes;
  table.count = count;
  clear_slots(table.slots, slot_count);
  for (name_atom a = 0; a < count; a++) {
    const char* text = table.pool + table.entries[a].offset;
    uint32_t length = table.entries[a].length;
    uint32_t h = text_hash(text, length);
    index_slot* s = probe(table.slots, table.slot_mask, text, length, h);
    if (s->atom != empty_slot) {  // the same text twice: not a table this system wrote
      names_reset();
      return false;
    }
    *s = {h, a};
  }
  return true;
}

const char* atom_text(name_atom a) {
  return a < table.count ? table.pool + table.entries[a].offset : "";
}

uint32_t atom_text_length(name_atom a) { return a < table.count ? table.entries[a].length : 0; }

uint32_t name_count() { return table.count; }
uint32_t names_generation() { return table_generation; }

void* table_grow(void* old_array, uint32_t* capacity, uint32_t added, uint32_t element_size,
                 int32_t* heap_flag) {
  uint64_t new_capacity = uint64_t{*capacity} + added;
  if (new_capacity > UINT32_MAX) raise_out_of_memory();
  void* fresh = heap_alloc(static_cast<size_t>(new_capacity) * element_size);
  if (*capacity > 0) std::memcpy(fresh, old_array, size_t{*capacity} * element_size);
  if (*heap_flag) heap_free(old_array);
  *capacity = static_cast<uint32_t>(new_capacity);
  *heap_flag = 1;
  return fresh;
}

}  // namespace zolk

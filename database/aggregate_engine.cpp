// The aggregate engine: set-up, control break, groups, accumulators and the
// result rows.
#include "database/aggregate_engine.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/errors.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

constexpr uint32_t slot_growth = 256;
constexpr uint32_t u32_growth = 1024;
// The largest double has 309 digits before the point; with sign, point, 10 decimals and the NUL
// that makes 322 bytes.
constexpr uint32_t number_text_size = 512;  // "%.10f" of the largest double
constexpr int32_t key_text_storage = 256;

// Grows a list of entries of `size` bytes to capacity + need + growth.
template <typename T>
int grow_list(int32_t* capacity, int32_t used, int32_t* heap, T** items, uint32_t need,
              uint32_t growth) {
  // The test is strict, so an exact fit grows too: with capacity 32, used 30 and need 2 the list
  // moves to 32 + 2 + 256 = 290 slots. A move leaves earlier pointers into the list stale.
  if (static_cast<int64_t>(used) + need < *capacity) return 0;
  int64_t fresh_capacity = static_cast<int64_t>(*capacity) + need + growth;
  if (fresh_capacity > INT32_MAX) raise_eval_error(1400, "メモリ領域を取得できません");
  auto* fresh = static_cast<T*>(heap_try_alloc(static_cast<size_t>(fresh_capacity) * sizeof(T)));
  if (fresh == nullptr) raise_eval_error(1400, "メモリ領域を取得できません");
  std::memcpy(fresh, *items, static_cast<size_t>(*capacity) * sizeof(T));
  // The first block is the state's inline storage and must not reach heap_free; heap stays 0 until
  // the first move.
  if (*heap) heap_free(*items);
  *items = fresh;
  *capacity = static_cast<int32_t>(fresh_capacity);
  *heap = 1;
  return 1;
}

// "%.10f" without trailing zeros, one digit after the point at least.
uint32_t float_key_text(double v, char* out) {
  // Group orders and rows both get their Float text here, so equal values give equal keys. 2.5
  // prints as "2.5000000000" and is cut to "2.5"; 3 stops at "3.0".
  int n = std::snprintf(out, number_text_size, "%.10f", v);
  if (n < 0) return 0;
  auto length = static_cast<uint32_t>(n);
  while (length > 2 && out[length - 1] == '0' && out[length - 2] != '.') length--;
  return length;
}

// Writes beyond the end of a text_buffer without advancing its length.
struct spare_writer {
  text_buffer* tb;
  uint32_t at;

  // Starts one byte past the length, so the NUL that ends the buffer's text stays in place while a
  // key is built.
  explicit spare_writer(text_buffer* buffer) : tb(buffer), at(static_cast<uint32_t>(buffer->length) + 1) {}
  void put(const char* text, uint32_t n) {
    // The bytes already written here are not part of the buffer's length, so they are reserved
    // again with each put. A reserve may move the data: read start() after the last put.
    text_buffer_reserve(tb, at - static_cast<uint32_t>(tb->length) + n + 1);
    std::memcpy(tb->data + at, text, n);
    at += n;
  }
  const char* start() const { return tb->data + tb->length + 1; }
  uint32_t length() const { return at - static_cast<uint32_t>(tb->length) - 1; }
};

// One group-column value of a row as get_key_str writes its kind; NULL as
// the empty text.
void put_key_part(spare_writer* w, const aggregate_slot& slot) {
  char text[number_text_size];
  switch (slot.type) {
    case slot_integer:
      w->put(text, static_cast<uint32_t>(std::snprintf(text, sizeof text, "%d", slot.value.integer)));
      return;
    case slot_float:
      // Has to give the same text as get_key_str, or a row would miss its group in the order.
      // Integer 2 gives "2" and Float 2 gives "2.0", so they are different groups.
      w->put(text, float_key_text(slot.value.number, text));
      return;
    case slot_text:
      w->put(slot.value.text, slot.count);
      return;
    default:
      // A NULL adds no bytes, so with one group column NULL and the empty text both give "()" and
      // share a group.
      return;
  }
}

bool same_key_value(const aggregate_slot& a, const aggregate_slot& b) {
  // Integer 1 and Float 1.0 are different keys. Before the first row the previous key's slots are
  // slot_empty, so that row counts as a key change too.
  if (a.type != b.type) return false;
  switch (a.type) {
    case slot_integer:
      return a.value.integer == b.value.integer;
    case slot_float:
      return a.value.number == b.value.number;
    case slot_text:
      return a.count == b.count && std::strncmp(a.value.text, b.value.text, a.count) == 0;
    default:
      return false;  // NULL always starts a new key
  }
}

bool key_changed(aggregate_state* s) {
  const aggregate_slot* row = s->row();
  const aggregate_slot* previous = s->slots.slots + s->previous_key_first;
  for (int32_t k = 0; k < s->key_count; k++)
    if (!same_key_value(row[s->key_columns[k]], previous[k])) return true;
  return false;
}

// The row's key values become the previous key; texts are copied.
void keep_key(aggregate_state* s) {
  aggregate_slot* row = s->row();
  // Adds up the room for the texts and their NULs: "ab" and "xyz" need 3 + 4 = 7 bytes. One
  // reserve then covers the loop below, so copies already pointed to do not move.
  uint32_t bytes = 0;
  for (int32_t k = 0; k < s->key_count; k++) {
    const aggregate_slot& v = row[s->key_columns[k]];
    if (v.type == slot_text) bytes += v.count + 1;
  }
  s->key_store.length = 0;
  text_buffer_reserve(&s->key_store, bytes);
  aggregate_slot* previous = s->slots.slots + s->previous_key_first;
  for (int32_t k = 0; k < s->key_count; k++) {
    // Copies the whole slot first; a text's pointer still leads to the row's bytes and is then
    // turned to the copy, which outlasts the row.
    previous[k] = row[s->key_columns[k]];
    if (previous[k].type != slot_text) continue;
    char* copy = s->key_store.data + s->key_store.length;
    std::memcpy(copy, previous[k].value.text, previous[k].count);
    copy[previous[k].count] = '\0';
    s->key_store.length += static_cast<int32_t>(previous[k].count + 1);
    previous[k].value.text = copy;
  }
}

void start_key(aggregate_state* s) {
  // The finished key's row is built while its key values, accumulators and totals are still there;
  // keep_key overwrites the key and therefore comes last. An empty slot means that no key came
  // before.
  if (s->slots.slots[s->previous_key_first].type != slot_empty) aggregate_build_rows(s);
  if (s->layout & 1) {
    aggregate_init_accumulators(s->accumulator_first, s->group_count, s);
  } else if (s->layout & 2) {
    // Groups found in the rows belong to one key only. Slots, group count and key text are emptied
    // together, so that group g keeps its accumulators at position g.
    s->slots.used = s->accumulator_first;
    s->group_count = 0;
    s->group_key_text.length = 0;
  } else {
    aggregate_init_accumulators(s->accumulator_first, 1, s);
  }
  s->total = {};
  s->total.type = slot_integer;
  s->total_count = 0;
  keep_key(s);
}

// The first accumulator of the row's group, or -1 when the row falls into
// no group of the order.
int32_t row_accumulators(aggregate_state* s) {
  if (s->group_column_count == 0) return s->accumulator_first;
  // The key, such as "(a:2)" for the values "a" and 2, is built in the spare room of the buffer it
  // is then searched in. The buffer's length changes only if a miss appends it.
  spare_writer w(&s->group_key_text);
  w.put("(", 1);
  for (int32_t g = 0; g < s->group_column_count; g++) {
    if (g != 0) w.put(":", 1);
    put_key_part(&w, s->row()[s->group_columns[g]]);
  }
  w.put(")", 1);
  int32_t group = aggregate_group_index(w.start(), w.length(), s);
  if (group >= 0) return s->accumulator_first + group * s->aggregate_count;
  if (s->layout & 1) return -1;
  // The miss has just appended the key as the last group, so its accumulators go to the end of the
  // used slots. With accumulator_first 4, two columns and two earlier groups, that is 4 + 2 x 2 =
  // 8. Growing may move the row slots as well, so fold_row fetches the row again.
  grow_slot_array(&s->slots, static_cast<uint32_t>(s->aggregate_count) + 4);
  int32_t first = s->slots.used;
  aggregate_init_accumulators(first, 1, s);
  s->slots.used += s->aggregate_count;
  return first;
}

void keep_value_text(aggregate_state* s, int32_t slot, aggregate_slot* accumulator) {
  auto index = static_cast<size_t>(slot - s->accumulator_first);
  if (s->value_texts.size() <= index) s->value_texts.resize(index + 1, owned_text{nullptr, 0});
  owned_text& t = s->value_texts[index];
  // A 5-byte text after a 9-byte one reuses the 10 bytes; a new block is taken only when text and
  // NUL do not fit.
  if (t.capacity < accumulator->count + 1) {
    char* fresh = static_cast<char*>(heap_alloc(accumulator->count + 1));
    if (t.data != nullptr) heap_free(t.data);
    t = {fresh, accumulator->count + 1};
  }
  std::memcpy(t.data, accumulator->value.text, accumulator->count);
  t.data[accumulator->count] = '\0';
  accumulator->value.text = t.data;
}

void fold_row(aggregate_state* s, int32_t first) {
  const aggregate_slot* row = s->row();
  for (int32_t i = 0; i < s->aggregate_count; i++) {
    aggregate_slot* acc = s->slots.slots + first + i;
    name_atom function = s->functions[i];
    // A count takes rows with NULLs too, and its column is -1, so it must be handled before the
    // row is indexed.
    if (function == atom_count) {
      acc->count++;
      continue;
    }
    const aggregate_slot& cell = row[s->aggregate_columns[i]];
    // The last row's cell wins, NULL included, so this comes before the NULL test.
    if (function == atom_value) {
      *acc = cell;
      if (cell.type == slot_text) keep_value_text(s, first + i, acc);
      continue;
    }
    // An average is thus divided by the number of its non-NULL cells, not by the number of rows.
    if (cell.type == slot_null) continue;
    if (function == atom_sum) {
      aggregate_sum(acc, cell);
    } else if (function == atom_max) {
      aggregate_max(acc, cell);
    } else if (function == atom_min) {
      aggregate_min(acc, cell);
    } else if (function == atom_average) {
      acc->count++;
      aggregate_sum(acc, cell);
    }
  }
}

// Refuses a referenced column past the row's columns.
void check_columns(const int32_t* columns, int32_t count, int32_t column_count) {
  for (int32_t i = 0; i < count; i++)
    if (columns[i] >= column_count) raise_eval_error(6375, "aggregate関数Column Indexが正しくありません");
}

// The key text of the previous key: Integers "%d", Floats "%g", texts as
// they are, NULLs left out, no separator.
value_handle key_text_value(aggregate_state* s) {
  char storage[key_text_storage];
  text_buffer text;
  text_buffer_init(&text, storage, key_text_storage);
  const aggregate_slot* previous = s->slots.slots + s->previous_key_first;
  char number[number_text_size];
  // The control break compares typed slots, not this text: the keys 1, 23 and 12, 3 both read
  // "123" yet get separate result rows.
  for (int32_t k = 0; k < s->key_count; k++) {
    const aggregate_slot& v = previous[k];
    if (v.type == slot_integer) {
      text_buffer_append(&text, number, static_cast<uint32_t>(std::snprintf(number, sizeof number, "%d", v.value.integer)));
    } else if (v.type == slot_float) {
      text_buffer_append(&text, number, static_cast<uint32_t>(std::snprintf(number, sizeof number, "%g", v.value.number)));
    } else if (v.type == slot_text) {
      text_buffer_append(&text, v.value.text, v.count);
    }
  }
  value_handle result = string_create(text.data, static_cast<uint32_t>(text.length));
  text_buffer_free(&text);
  return result;
}

bool layout_has_groups(const aggregate_state* s) { return (s->layout & 2) != 0; }

// Entry k of a result row's values: per aggregate column (no groups) or
// per group, then total_count and total when asked for.
value_handle values_entry(aggregate_state* s, uint32_t k) {
  // With two aggregate columns, no groups, total_count and total, entries 0 and 1 are the columns,
  // 2 the count and 3 the total. Without total_count, entry 2 is the total.
  auto base = static_cast<uint32_t>(layout_has_groups(s) ? s->group_count : s->aggregate_count);
  if (k < base && !layout_has_groups(s))
    return aggregate_result_value(s->functions[k], s->slots.slots[s->accumulator_first + k]);
  if (k < base) {
    const aggregate_slot* set = s->slots.slots + s->accumulator_first + k * s->aggregate_count;
    // With one aggregate column a group's entry is the bare value, not an Array of one.
    if (s->aggregate_count == 1) return aggregate_result_value(s->functions[0], set[0]);
    array_cell* a;
    auto n = static_cast<uint32_t>(s->aggregate_count);
    value_handle array = array_new(n, static_cast<uint32_t>(container_room(n)), &a);
    for (uint32_t i = 0; i < n; i++)
      block_as<uint32_t>(a->elements)[i] = value_retain(aggregate_result_value(s->functions[i], set[i]));
    return array;
  }
  if (k == base && s->total_count_asked) return integer_create(static_cast<int32_t>(s->total_count));
  return aggregate_number_value(s->total);
}

value_handle values_element(aggregate_state* s) {
  uint32_t n = static_cast<uint32_t>(layout_has_groups(s) ? s->group_count : s->aggregate_count) +
               (s->total_count_asked ? 1 : 0) + (s->total_column >= 0 ? 1 : 0);
  if (n == 1) return values_entry(s, 0);
  array_cell* a;
  value_handle array = array_new(n, static_cast<uint32_t>(container_room(n)), &a);
  for (uint32_t k = 0; k < n; k++) block_as<uint32_t>(a->elements)[k] = value_retain(values_entry(s, k));
  return array;
}

}  // namespace

int grow_slot_array(slot_list* list, uint32_t need) {
  return grow_list(&list->capacity, list->used, &list->heap, &list->slots, need, slot_growth);
}

int grow_u32_array(u32_list* list, uint32_t need) {
  return grow_list(&list->capacity, list->used, &list->heap, &list->items, need, u32_growth);
}

aggregate_state::aggregate_state()
    : slots{slot_storage_count, 0, 0, slot_storage}, results{result_storage_count, 0, 0, result_storage}, total{} {
  text_buffer_init(&group_key_text, group_key_bytes, group_key_storage);
  text_buffer_init(&key_store, key_store_bytes, key_store_storage);
}

aggregate_state::~aggregate_state() {
  // Rows handed over by aggregate_result_array are no longer counted in used, so only rows that
  // were not fetched are dropped here.
  for (int32_t i = 0; i < results.used; i++) value_discard(results.items[i]);
  if (results.heap) heap_free(results.items);
  if (slots.heap) heap_free(slots.slots);
  text_buffer_free(&group_key_text);
  text_buffer_free(&key_store);
  for (owned_text& t : value_texts)
    if (t.data != nullptr) heap_free(t.data);
}

void get_key_str(value_handle part, text_buffer* out, const char* separator) {
  text_buffer_append(out, separator, static_cast<uint32_t>(std::strlen(separator)));
  char text[number_text_size];
  switch (kind_of(part)) {
    case value_kind::integer:
      text_buffer_append(out, text, static_cast<uint32_t>(std::snprintf(text, sizeof text, "%d", integer_value(part))));
      debug_print("get_key_str   002");
      return;
    case value_kind::float_:
      text_buffer_append(out, text, float_key_text(float_value(part), text));
      debug_print("get_key_str   003");
      return;
    case value_kind::string: {
      uint32_t length;
      const char* bytes = string_text(part, &length);
      text_buffer_append(out, bytes, length);
      return;
    }
    case value_kind::name:
      text_buffer_append(out, atom_text(part & 0x0FFFFFFF), atom_text_length(part & 0x0FFFFFFF));
      debug_print("get_key_str   005");
      return;
    default:
      raise_eval_error(6420, "aggregate関数のgroup配列不正");
  }
}

void aggregate_group_order(value_handle order, aggregate_state* s) {
  const auto* a = cell_as<array_cell>(order);
  const uint32_t* groups = array_elements(a);
  s->group_count = a->count;
  // The order [1, ["a", 2]] becomes "(1)(a:2)" with a group count of 2.
  for (uint32_t g = 0; g < a->count; g++) {
    if (kind_of(groups[g]) == value_kind::array) {
      const auto* parts = cell_as<array_cell>(groups[g]);
      const uint32_t* items = array_elements(parts);
      for (uint32_t p = 0; p < parts->count; p++) get_key_str(items[p], &s->group_key_text, p == 0 ? "(" : ":");
    } else {
      get_key_str(groups[g], &s->group_key_text, "(");
    }
    // Closes each element once, since aggregate_group_index counts these to get from a hit to the
    // group.
    text_buffer_append(&s->group_key_text, ")", 1);
  }
}

void aggregate_setup(aggregate_state* s, int32_t n) {
  if (s->layout == 1 || s->layout == 5) raise_eval_error(6435, "aggregate集合関数の引数不正");
  check_columns(s->key_columns, s->key_count, n);
  check_columns(s->group_columns, s->group_column_count, n);
  check_columns(s->aggregate_columns, s->aggregate_count, n);
  if (s->total_column >= n) raise_eval_error(6375, "aggregate関数Column Indexが正しくありません");
  s->column_count = n;
  s->total = {};
  s->total.type = slot_integer;
  // With 3 columns and 2 key columns the row has slots 0 to 2, the previous key 4 and 5, and the
  // accumulators start at 7. Without key columns they start at 4.
  s->previous_key_first = n + 1;
  s->accumulator_first = s->key_count > 0 ? n + 2 + s->key_count : n + 1;
  // Groups that are found in the rows start with no accumulators; row_accumulators adds a set for
  // each new one.
  uint32_t sets = (s->layout & 1) ? s->group_count : (s->layout & 2) ? 0 : 1;
  uint64_t need = static_cast<uint64_t>(s->accumulator_first) + static_cast<uint64_t>(s->aggregate_count) * sets + 4;
  if (need > INT32_MAX) raise_eval_error(1400, "メモリ領域を取得できません");
  s->slots.used = 0;
  grow_slot_array(&s->slots, static_cast<uint32_t>(need));
  // Zero is slot_empty, the mark of a previous key that is not there yet, on which key_changed and
  // aggregate_build_rows rely. The row slots are cleared too, so they may be filled only after
  // this call.
  std::memset(s->slots.slots, 0, static_cast<size_t>(need) * sizeof(aggregate_slot));
  s->slots.used = s->accumulator_first + s->aggregate_count * static_cast<int32_t>(sets);
  // With layout 4 the first row is a key change, and start_key sets the accumulators then.
  if (s->layout != 4) aggregate_init_accumulators(s->accumulator_first, sets, s);
}

void aggregate_init_accumulators(int32_t first, uint32_t groups, aggregate_state* s) {
  aggregate_slot* slot = s->slots.slots + first;
  for (uint32_t j = 0; j < groups; j++) {
    for (int32_t i = 0; i < s->aggregate_count; i++, slot++) {
      name_atom f = s->functions[i];
      *slot = {};
      // Counts and sums start at Integer 0. A group of the order that no row reaches gets its
      // result from these start values.
      slot->type = slot_integer;
      if (f == atom_max) slot->value.integer = aggregate_max_start;
      if (f == atom_min) slot->value.integer = aggregate_min_start;
    }
  }
}

void aggregate_add_row(aggregate_state* s) {
  // The break comes before the new row is added anywhere, or the finished key's totals would take
  // in a row of the next key.
  if (s->key_count > 0 && key_changed(s)) start_key(s);
  // The totals take the row even when it falls into no group of the order.
  if (s->total_column >= 0) aggregate_sum(&s->total, s->row()[s->total_column]);
  if (s->total_count_asked) s->total_count++;
  int32_t first = row_accumulators(s);
  if (first >= 0) fold_row(s, first);
}

int32_t aggregate_group_index(const char* key, uint32_t length, aggregate_state* s) {
  text_buffer* groups = &s->group_key_text;
  std::string_view all(groups->data, static_cast<size_t>(groups->length));
  // The brackets keep "(1)" from matching inside "(12)". In "(12)(1)" it is found at offset 4,
  // after one ')', which gives index 1.
  size_t hit = all.find(std::string_view(key, length));
  if (hit != std::string_view::npos) {
    uint32_t index = 0;
    for (size_t i = 0; i < hit; i++) index += groups->data[i] == ')';
    if (index < s->group_count) return static_cast<int32_t>(index);
  }
  // A newly appended group returns -1 as well; row_accumulators tells the two cases apart by the
  // layout.
  if (s->layout != 2 && s->layout != 6) return -1;
  // The key may lie in the buffer's own spare room.
  bool inside = key >= groups->data && key < groups->data + groups->capacity;
  // The reserve may move the buffer, so the key's place is kept as an offset.
  ptrdiff_t offset = key - groups->data;
  text_buffer_reserve(groups, length);
  if (inside) key = groups->data + offset;
  // A key from row_accumulators lies one byte behind the end of the text, so source and target
  // overlap.
  std::memmove(groups->data + groups->length, key, length);
  groups->length += static_cast<int32_t>(length);
  groups->data[groups->length] = '\0';
  s->group_count++;
  return -1;
}

void aggregate_build_rows(aggregate_state* s) {
  // With key columns an empty stream gives no result row; without them one row is built even then.
  if (s->key_count > 0 && s->slots.slots[s->previous_key_first].type == slot_empty) return;
  value_handle key = s->key_count > 0 ? key_text_value(s) : string_create("", 0);
  value_hold key_hold(key);
  // Holds the keys of all groups in one text, in the same order as the groups' entries in the
  // values.
  value_handle group = s->group_column_count > 0
                           ? string_create(s->group_key_text.data, static_cast<uint32_t>(s->group_key_text.length))
                           : string_create("", 0);
  value_hold group_hold(group);
  value_handle values = values_element(s);
  array_cell* a;
  value_handle row = array_new(3, static_cast<uint32_t>(container_room(3)), &a);
  auto* elements = block_as<uint32_t>(a->elements);
  elements[0] = value_retain(key);
  elements[1] = value_retain(group);
  elements[2] = value_retain(values);
  grow_u32_array(&s->results, 1);
  s->results.items[s->results.used++] = row;
}

value_handle aggregate_result_array(aggregate_state* s) {
  array_cell* a;
  auto n = static_cast<uint32_t>(s->results.used);
  value_handle array = array_new(n, static_cast<uint32_t>(container_room(n)), &a);
  for (uint32_t i = 0; i < n; i++) block_as<uint32_t>(a->elements)[i] = value_retain(s->results.items[i]);
  // The new Array has retained the rows; emptying the list keeps the destructor from discarding
  // them too.
  s->results.used = 0;
  return array;
}

}  // namespace zolk

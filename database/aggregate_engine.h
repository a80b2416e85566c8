// The aggregate engine: a stream of rows, ordered by their key columns,
// folded into result rows [key text, group text, values] by control break.
//
// A statement fills the column part of an aggregate_state (columns, function
// codes, total, total_count), appends its group order's keys to
// group_key_text with get_key_str ("(" before a group's first part, ":"
// before the others, then ")") and sets group_count, sets the layout, then
// calls aggregate_setup once, aggregate_add_row after filling the row slots
// 0 to n - 1 of each row, and aggregate_build_rows once after the last row.
// The result rows are in the result list. The engine knows no driver.
//
// Layout: 1 with a group order, + 2 with group columns, + 4 with key
// columns; 1 and 5 (an order without group columns) are refused (6435).
//
// Slot list: the n row slots, one spare; with key columns the previous
// key's values and one spare; then one set of accumulators per group (group
// g's accumulator of aggregate column i at g x A + i).
//
// Groups are found by a plain text search of the row's group key in
// group_key_text; the index is the number of ')' before the hit, so a ')'
// or a text equal to part of another key in the data can confuse it. A hit
// whose index is not below the group count is a miss.
#pragma once

#include <cstdint>
#include <vector>

#include "database/aggregate_folds.h"
#include "engine/text.h"
#include "engine/value_cells.h"

namespace zolk {

constexpr int32_t aggregate_column_limit = 512;
// Starting room of the state's buffers (the state lives on the statement's
// stack).
constexpr int32_t slot_storage_count = 32;
constexpr int32_t group_key_storage = 256;
constexpr int32_t key_store_storage = 256;
constexpr int32_t result_storage_count = 1024;

// A growable list of slots or of value handles, starting on the state's
// inline storage; heap parts are freed by the state's destructor.
struct slot_list {
  int32_t capacity;
  int32_t used;
  int32_t heap;
  aggregate_slot* slots;
};
struct u32_list {
  int32_t capacity;
  int32_t used;
  int32_t heap;
  uint32_t* items;
};

// Make room for `need` more entries: when used + need reaches the capacity
// the list moves to capacity + need + 256 slots (+ 1024 entries); returns 1
// when it grew. No memory: 1400 "メモリ領域を取得できません".
int grow_slot_array(slot_list* list, uint32_t need);
int grow_u32_array(u32_list* list, uint32_t need);

// A `value` accumulator's copy of a row's text, valid beyond the row and
// reused by the accumulator's later texts.
struct owned_text {
  char* data;
  uint32_t capacity;
};

struct aggregate_state {
  slot_list slots;
  int32_t previous_key_first = 0;
  int32_t accumulator_first = 0;
  text_buffer group_key_text;
  text_buffer key_store;
  u32_list results;
  int32_t key_count = 0;
  int32_t group_column_count = 0;
  int32_t aggregate_count = 0;
  uint32_t group_count = 0;
  uint32_t total_count = 0;
  bool total_count_asked = false;
  int32_t total_column = -1;  // -1: not asked for
  int32_t column_count = 0;
  uint16_t layout = 0;
  aggregate_slot total;
  name_atom functions[aggregate_column_limit];
  int32_t key_columns[aggregate_column_limit];
  int32_t group_columns[aggregate_column_limit];
  int32_t aggregate_columns[aggregate_column_limit];  // -1 for count
  std::vector<owned_text> value_texts;  // by accumulator index

  aggregate_slot slot_storage[slot_storage_count];
  char group_key_bytes[group_key_storage];
  char key_store_bytes[key_store_storage];
  uint32_t result_storage[result_storage_count];

  aggregate_state();
  // Frees what went to the heap and the result rows still listed.
  ~aggregate_state();
  aggregate_state(const aggregate_state&) = delete;
  aggregate_state& operator=(const aggregate_state&) = delete;

  aggregate_slot* row() { return slots.slots; }
};

// Appends separator and one group-order part: Integer "%d", Float "%.10f"
// without trailing zeros (at least one digit after the point), String as
// it is, a name its text; another kind raises 6420 "aggregate関数のgroup配列不正".
// After an Integer, a Float or a name it traces "get_key_str   002" /
// "003" / "005" through debug_print.
void get_key_str(value_handle part, text_buffer* out, const char* separator);

// The keys of a group order (an Array) into group_key_text: per element an
// Array's parts joined by ":" or the element as the one part, each key
// "(" parts ")"; the group count becomes the element count.
void aggregate_group_order(value_handle order, aggregate_state* state);

void aggregate_setup(aggregate_state* state, int32_t column_count);
void aggregate_add_row(aggregate_state* state);
void aggregate_build_rows(aggregate_state* state);
// The group of a key text (it may lie in group_key_text's spare room), or
// -1; a miss in layouts 2 and 6 appends the key as a new group.
int32_t aggregate_group_index(const char* key, uint32_t length, aggregate_state* state);
void aggregate_init_accumulators(int32_t first, uint32_t groups, aggregate_state* state);

// The result rows as a new Array (a temporary); the list keeps none.
value_handle aggregate_result_array(aggregate_state* state);

}  // namespace zolk

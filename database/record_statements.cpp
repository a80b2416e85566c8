// record_hash and record_map on the relational drivers.
#include "database/record_statements.h"

#include <cstdio>
#include <cstring>

#include "database/connections.h"
#include "database/driver_dispatch.h"
#include "database/relational.h"
#include "database/row_record.h"
#include "engine/control_flow.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/parser.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Runs a query for record_hash and record_map, or hands the statement to the driver's own routine
// when the Connection is MongoDB or Redis. For record_hash the rows collect in a pair_list that
// becomes a Hash at the end. For record_map the script text is rewritten and parsed once, before
// the query runs, then evaluated per row with the row's Array in a local slot. A row that leaves
// pending_jump active stops the fetch, and its slots are popped only afterwards.
constexpr uint32_t pair_growth = 256;
constexpr uint32_t template_offset = 4;
constexpr int32_t column_number_cap = column_limit + 1;
constexpr uint32_t index_text_size = 16;
constexpr char row_name[] = "_c__o__l__m_";
constexpr uint32_t row_name_length = sizeof row_name - 1;
constexpr char value_name[] = "_v__a__l_";
constexpr uint32_t value_name_length = sizeof value_name - 1;

using forwarded_statement = value_handle (*)(op_node* node, Connection* c);

// Evaluates the first operand once more to learn the Connection's kind:
// MongoDB and Redis Connections run the statement in their driver (the
// routine given by the member), refused while that driver has none; null
// for the relational kinds.
forwarded_statement forwarding(op_node* node, forwarded_statement db_driver::*member, Connection** connection) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* c = open_connection(first);
  // Dropped before the null check, so the raise below does not leave the operand's value behind.
  value_discard(first);
  if (c == nullptr) raise_eval_error(1255, "データベース接続不正");
  *connection = c;
  if (c->kind != db_mongodb && c->kind != db_redis) return nullptr;
  const db_driver* d = db_drivers[c->kind];
  if (d == nullptr || d->*member == nullptr)
    raise_eval_error(2000, "この命令は使用できません(%d %s)", node->opcode, opcode_text(node->opcode));
  return d->*member;
}

// A row's first cell names the member, its second gives the value (none in
// a one-column query: `undefined`); NULL codes arrive as "" on SQLite.
int record_hash_row(row_record* r, int32_t, void* target) {
  auto* list = static_cast<pair_list*>(target);
  // A row whose name cell is NULL adds no pair, and the fetch goes on.
  if (r->lengths[0] < 0) return 0;
  name_atom key = r->on_column_name(r->text + r->offsets[0], static_cast<uint32_t>(r->lengths[0]));
  list->append(key, r->column_count > 1 ? row_cell_value(*r, 1) : h_undefined);
  return 0;
}

int record_map_row(row_record* r, int32_t, void* target) {
  auto* map = static_cast<map_target*>(target);
  // A text using %3 on a two-column query raises here, since 3 > 2. The test runs per row, so a
  // query without rows does not reach it.
  if (r->highest_column > r->column_count)
    raise_eval_error(1285, "record_map関数でStatement中ののColumn Index不正");
  return record_map_put_row(map, row_array(*r)) ? 0 : row_stop;
}

struct select_rows {
  select_statement* statement;
  row_record* record;
};

// Fits the callback type of record_map_scoped; the map passed on as the target is what
// record_map_row casts back.
void run_select_rows(void* context, map_target* map) {
  auto* rows = static_cast<select_rows*>(context);
  rows->statement->run(select_mode::rows, rows->record, map);
}

// Pops the row's slot and everything the text pushed, and frees the
// statements, keeping alive a value that leaves them (thrown or returned;
// it may live in a popped slot or be a literal of the statements).
void record_map_leave(map_target* map, uint32_t saved_top, value_handle leaving) {
  bool keeps = jump_carries_value(leaving);
  // The extra count must come before the pop and the statement release, as either could free the
  // value on its way out.
  if (keeps) value_retain(leaving);
  local_pop_to(saved_top);
  statement_list_release(&map->statements);
  if (keeps) value_unretain(leaving);
}

// The value a pending return carries, else `undefined`.
value_handle pending_value() {
  return pending_jump.active && jump_carries_value(pending_jump.value) ? pending_jump.value : h_undefined;
}

}  // namespace

// Scans up to the NUL; length only sizes the first reservation. With columns from one, "%2"
// becomes `_c__o__l__m_[1]` and sets *highest to 2; with segments it becomes `_c__o__l__m_[2]`.
char* record_map_template(const char* text, uint32_t length, text_buffer* out, int32_t* highest,
                          const map_error& percent_error, map_columns columns) {
  *highest = 0;
  text_buffer_reserve(out, template_offset + length);
  std::memset(out->data, 0, template_offset);
  out->length = static_cast<int32_t>(template_offset);
  const bool segments = columns == map_columns::segments;
  const char* p = text;
  // Each search resumes just after the last replacement, which lies outside quotes, so the quote
  // tracking can start afresh there.
  for (const char* hit; (hit = find_char_unquoted(p, '%')) != nullptr;) {
    text_buffer_append(out, p, static_cast<uint32_t>(hit - p));
    p = hit + 1;
    if (segments && (*p == '$' || *p == '#')) {
      if (*p == '$')
        text_buffer_append(out, value_name, value_name_length);
      else
        text_buffer_append(out, row_name, row_name_length);
      p++;
      continue;
    }
    // The digit must follow at once: "a % 3" raises, and so does a '%' ending the text, while "a
    // %3" is read as column 3.
    if (*p < '0' || *p > '9') raise_eval_error(percent_error.code, "%s", percent_error.message);
    int32_t n = 0;
    // Once n has reached the cap, a further digit sets it back to the cap, so a long run of digits
    // cannot overflow. "%1000" reads as 1000 and "%10000" as 257, both beyond any column.
    for (; *p >= '0' && *p <= '9'; p++) n = n >= column_number_cap ? column_number_cap : n * 10 + (*p - '0');
    if (n > *highest) *highest = n;
    text_buffer_append(out, row_name, row_name_length);
    // "%0" names the whole row only when columns count from one; for segments it is the first cell
    // and gets its index.
    if (n == 0 && !segments) continue;
    char index[index_text_size];
    int written = std::snprintf(index, sizeof index, "[%d]", segments ? n : n - 1);
    text_buffer_append(out, index, static_cast<uint32_t>(written));
  }
  text_buffer_append(out, p, static_cast<uint32_t>(std::strlen(p)));
  // Computed from out->data only now, because appending may have moved the buffer.
  return out->data + template_offset;
}

rewritten_text::rewritten_text(value_handle text, int32_t* highest, const map_error& percent_error) {
  uint32_t length;
  const char* bytes = string_text(text, &length);
  text_buffer_init(&buffer_, storage_, storage_size);
  start_ = record_map_template(bytes, length, &buffer_, highest, percent_error);
}

void record_map_parse(value_handle text, map_target* map, int32_t* highest, const map_error& percent_error) {
  // The rewritten text is freed when this function returns, so the parsed statements must not
  // point into it.
  rewritten_text rewritten(text, highest, percent_error);
  record_map_parse_text(rewritten.start(), map);
}

void record_map_parse_text(char* text, map_target* map) {
  statement_list_init(&map->statements, map->storage, statement_room);
  try {
    parse_run_time_text(text, &map->statements);
  } catch (...) {
    // After a failed parse the caller has nothing to free; after a good one it owns the
    // statements.
    statement_list_release(&map->statements);
    throw;
  }
}

// Retains the row while its slot holds it, so a temporary Array is freed at the end unless the
// script kept it.
bool record_map_put_row(map_target* map, value_handle row, value_handle value) {
  local_stack.slots[map->slot].value = value_retain(row);
  if (map->with_value) local_stack.slots[map->value_slot].value = value_retain(value);
  for (int32_t i = 0; i < map->statements.count; i++) {
    value_discard(eval_value(map->statements.items[i]));
    // Leaves the slots filled and the locals in place, since a returned value may live there;
    // record_map_scoped cleans up.
    if (pending_jump.active) return false;
  }
  // Drops locals the statements pushed but keeps the row's own slots for the next row.
  local_pop_to(map->row_top);
  // Cleared before the release, so the slot does not refer to a freed Array.
  local_stack.slots[map->slot].value = h_undefined;
  value_release(row);
  if (map->with_value) {
    local_stack.slots[map->value_slot].value = h_undefined;
    value_release(value);
  }
  return true;
}

// After take_hash the count is 0, so only the array itself is left to free.
pair_list::~pair_list() {
  for (uint32_t i = 0; i < count; i++) value_discard(pairs[i].value);
  if (heap) heap_free(pairs);
}

void pair_list::append(name_atom key, value_handle value) {
  if (count == static_cast<uint32_t>(hash_pair_limit)) {
    // The list has already taken over the value, so it must be freed here before the raise.
    value_discard(value);
    raise_eval_error(1435, "Buffer Overflow(Hash %d)", hash_pair_limit + 1);
  }
  if (count == capacity) {
    // The first growth goes from 512 to 512 + 256 + 512 = 1280 pairs, the next to 2816.
    uint32_t fresh_capacity = count + pair_growth + capacity;
    auto* fresh = static_cast<value_pair*>(heap_alloc(static_cast<size_t>(fresh_capacity) * sizeof(value_pair)));
    std::memcpy(fresh, pairs, static_cast<size_t>(count) * sizeof(value_pair));
    // The first array is the inline storage, which must not go to heap_free.
    if (heap) heap_free(pairs);
    pairs = fresh;
    capacity = fresh_capacity;
    heap = true;
  }
  pairs[count++] = {key, value};
}

value_handle pair_list::take_hash() {
  value_handle hash = hash_create(pairs, static_cast<int32_t>(count));
  count = 0;  // the Hash holds them now
  return hash;
}

// The scope is saved before the pushes, so popping to saved.top removes the row's slots too. If
// the row's slot is 10 and a value slot 11 follows, row_top is 11 and the text's own block starts
// at 12.
void record_map_scoped(map_target* map, void (*rows)(void* context, map_target* map), void* context) {
  scope_state saved = scope_save();
  map->slot = local_push(atom_colm, h_undefined);
  map->row_top = map->slot;
  if (map->with_value) {
    map->value_slot = local_push(atom_val, h_undefined);
    map->row_top = map->value_slot;
  }
  local_stack.block_depth++;
  local_stack.block_base = map->row_top + 1;
  try {
    rows(context, map);
  } catch (const script_jump& jump) {
    record_map_leave(map, saved.top, jump.value);
    scope_restore_frames(saved);
    throw;
  }
  // A break, continue or return arrives here as a normal return from rows, with pending_jump still
  // active for the enclosing construct.
  record_map_leave(map, saved.top, pending_value());
  scope_restore_frames(saved);
}

namespace ops {

value_handle op_record_hash(op_node* node) {
  Connection* c;
  if (forwarded_statement run = forwarding(node, &db_driver::record_hash, &c)) return run(node, c);
  select_statement statement(node);
  row_record record;
  record.on_row = record_hash_row;
  record.on_column_name = atom_intern_text;
  pair_list list;
  // If the fetch raises, the list's destructor frees the values gathered so far.
  statement.run(select_mode::rows, &record, &list);
  return list.take_hash();
}

value_handle op_record_map(op_node* node) {
  Connection* c;
  if (forwarded_statement run = forwarding(node, &db_driver::record_map, &c)) return run(node, c);
  select_statement statement(node);
  value_handle text = eval_value(node_operand(node, 2));
  value_hold text_hold(text);
  if (kind_of(text) != value_kind::string) raise_eval_error(1295, "record_map関数の引数不正");
  row_record record;
  map_target map;
  record_map_parse(text, &map, &record.highest_column, {1290, "DB拡張関数の文字列不正"});
  if (map.statements.count == 0) {
    // record_map_scoped, which otherwise frees the statements, is not reached from here.
    statement_list_release(&map.statements);
    raise_eval_error(1300, "record_map関数の引数不正");
  }
  record.on_row = record_map_row;
  select_rows rows{&statement, &record};
  record_map_scoped(&map, run_select_rows, &rows);
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

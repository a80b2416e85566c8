// record_hash and record_map on Redis.
#include "database/redis_record_statements.h"

#include <cstdio>

#include "database/record_statements.h"
#include "database/redis_columns.h"
#include "database/redis_key_pattern.h"
#include "database/redis_read_statements.h"
#include "database/redis_road.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// A Connection that script code closed fails as in the forwarding.
constexpr uint32_t closed_connection_code = 1255;
// The code serves both a reply of an unusable kind and a value or segment that cannot name a pair.
constexpr redis_value_error hash_value_error{6190, "redis関数のデータタイプ　エラー"};
constexpr redis_value_error map_value_error{6330, "redis関数 reply のデータタイプ　エラー"};
constexpr int32_t statements_storage = 2048;
// Enough for the longest texts: "%d" gives at most 11 characters and "%g" about 13, as in
// -1.23457e-308, plus the terminator.
constexpr uint32_t number_text_size = 40;

[[noreturn]] void raise_hash_value() { raise_eval_error(hash_value_error.code, "%s", hash_value_error.message); }

// A column of record_hash: a segment, or the key's value.
struct hash_column {
  // When true, the segment field is not read.
  bool value;
  uint32_t segment;
};

// Travels through the walk as the callback's user pointer: the two columns are fixed beforehand,
// and the pairs grow by one for each key.
struct hash_columns {
  hash_column key;
  hash_column value;
  pair_list pairs;
};

// Index 0 becomes {true, 0}, the key's value; index 2 becomes {false, 2}, segment 2.
hash_column index_column(value_handle index, uint32_t segment_count) {
  int8_t direction;
  uint32_t n = redis_parse_index(index, true, segment_count, &direction);
  return {n == 0, n};
}

// Fills both columns from operand 2, or raises before any key is walked. The operand count is
// tested first because node_operand(node, 2) needs the operand to exist.
void read_key_columns(op_node* node, uint32_t segment_count, hash_columns* out) {
  if (node_operand_count(node) < 3)
    raise_eval_error(6200, "record_hash関数でKeyのカラム指定が正しくありません");
  value_handle columns = redis_columns_operand(node_operand(node, 2));
  value_hold hold(columns);
  // A lone Integer counts differently from the pair form: 0 means the first segment here, but the
  // key's value in [key, value].
  if (kind_of(columns) == value_kind::integer) {
    int32_t k = integer_value(columns);
    // The sign is tested before the cast, which would turn -1 into a huge number. With 3 segments,
    // 0 to 2 pass and 3 raises 6105.
    if (k < 0 || static_cast<uint32_t>(k) >= segment_count) raise_eval_error(6105, "redis関数のindex不正");
    out->key = {false, static_cast<uint32_t>(k)};
    out->value = {true, 0};
    return;
  }
  if (kind_of(columns) != value_kind::array || cell_as<array_cell>(columns)->count != 2)
    raise_eval_error(6200, "record_hash関数でKeyのカラム指定が正しくありません");
  const uint32_t* items = array_elements(cell_as<array_cell>(columns));
  // Either side may be the value: [0, 1] names the pair by the key's value and stores segment 1,
  // while [1, 2] needs no read at all.
  out->key = index_column(items[0], segment_count);
  out->value = index_column(items[1], segment_count);
}

// The name of a pair from a segment's value; an empty one raises 6190.
name_atom segment_name(const redis_pattern& p, const redis_current& current, uint32_t segment) {
  // The text is a slice of the pattern's current key, so it is interned before the walk moves on.
  if (current[segment].length == 0) raise_hash_value();
  return atom_intern_text(p.at(current[segment]), current[segment].length);
}

// The name of a pair from the key's value: a String's text (not empty), an
// Integer "%d", a Float "%g"; any other value raises 6190.
name_atom reply_name(value_handle v) {
  char number[number_text_size];
  switch (kind_of(v)) {
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(v, &length);
      if (length == 0) raise_hash_value();
      return atom_intern_text(text, length);
    }
    case value_kind::integer:
      // snprintf fills the buffer and returns its length before atom_intern_text runs, so the
      // order in which the arguments are evaluated does not matter.
      return atom_intern_text(number, static_cast<uint32_t>(std::snprintf(number, sizeof number, "%d", integer_value(v))));
    case value_kind::float_:
      return atom_intern_text(number, static_cast<uint32_t>(std::snprintf(number, sizeof number, "%g", float_value(v))));
    default:
      raise_hash_value();
  }
}

// Appends one pair per key. A single read serves both columns when each asks for the value, and no
// read is made when both are segments.
void redis_hash_callback(redis_pattern& p, const redis_current& current, void* user) {
  hash_columns& h = *static_cast<hash_columns*>(user);
  value_handle value = h_undefined;
  if (h.key.value || h.value.value) {
    uint8_t kind;
    value_handle reply = redis_get_joined(p, current, &kind);
    value = redis_key_value(reply, kind, false, hash_value_error);
  }
  value_hold value_scope(value);
  // The name is made while the hold still owns the value, so an error from an empty or unusable
  // name does not leave the value without an owner.
  name_atom key = h.key.value ? reply_name(value) : segment_name(p, current, h.key.segment);
  if (h.value.value) {
    // The hold lets go because the pair takes the value over.
    value_scope.give_back();
    h.pairs.append(key, value);
    return;
  }
  const redis_text_ref text = current[h.value.segment];
  h.pairs.append(key, string_create(p.at(text), text.length));
}

// record_map's text: "%N" segment N, "%#" the row, "%$" the value.
char* redis_statement_columns(const char* text, uint32_t length, text_buffer* out, int32_t* highest) {
  return record_map_template(text, length, out, highest, {6335, "redis関数のStatement不正"}, map_columns::segments);
}

// Ends the walk early when the statements broke out of it.
struct walk_stop {};

// Carries the walk's state through two callbacks. The pattern is known at the start; the map is
// filled in by run_map_walk, since record_map_scoped is what passes it on.
struct map_walk {
  redis_pattern* pattern;
  map_target* map;
};

// Reads the key's value, builds the row of segment texts and hands both to record_map_put_row.
// Unlike record_hash it accepts a map reply, and it reads every key, whether or not the statements
// use the value.
void redis_map_callback(redis_pattern& p, const redis_current& current, void* user) {
  map_walk& w = *static_cast<map_walk*>(user);
  uint8_t kind;
  value_handle reply = redis_get_joined(p, current, &kind);
  value_handle value = redis_key_value(reply, kind, true, map_value_error);
  value_hold value_hold_(value);
  const auto n = static_cast<uint32_t>(current.size());
  array_cell* a;
  // Room for all n segments is reserved, but the count starts at 0 and rises after each store. If
  // creating a string raises, the held row then counts just the elements already filled.
  value_handle row = array_new(0, static_cast<uint32_t>(container_room(n)), &a);
  value_hold row_hold(row);
  for (uint32_t i = 0; i < n; i++) {
    array_elements(a)[i] = value_retain(string_create(p.at(current[i]), current[i].length));
    a->count = i + 1;
  }
  // The callback returns nothing, so throwing is its way to leave redis_expand_keys before the
  // last key.
  if (!record_map_put_row(w.map, row, value)) throw walk_stop{};
}

// The body record_map_scoped runs. Only walk_stop is caught: a break in the statements ends the
// walk normally, while evaluation errors pass on to the caller.
void run_map_walk(void* context, map_target* map) {
  auto* w = static_cast<map_walk*>(context);
  w->map = map;
  try {
    redis_expand_keys(*w->pattern, 0, w->pattern->current, w, redis_map_callback);
  } catch (const walk_stop&) {
  }
}

}  // namespace

// The pattern is parsed first, as its segment count limits the key columns. The Hash is made from
// the collected pairs after the last key.
value_handle redis_record_hash(op_node* node, Connection* c) {
  value_handle pattern_value = eval_value(node_operand(node, 1));
  value_hold pattern_hold(pattern_value);
  redis_pattern pattern;
  redis_parse_key_pattern(pattern_value, c, closed_connection_code, &pattern);
  hash_columns h;
  read_key_columns(node, static_cast<uint32_t>(pattern.segments.size()), &h);
  redis_expand_keys(pattern, 0, pattern.current, &h, redis_hash_callback);
  return h.pairs.take_hash();
}

// Works in two stages: the statements are rewritten and parsed once, then run for each key. A bad
// template therefore raises before any key is read.
value_handle redis_record_map(op_node* node, Connection* c) {
  value_handle pattern_value = eval_value(node_operand(node, 1));
  value_hold pattern_hold(pattern_value);
  redis_pattern pattern;
  redis_parse_key_pattern(pattern_value, c, closed_connection_code, &pattern);
  value_handle text = eval_value(node_operand(node, 2));
  value_hold text_hold(text);
  // The operand must evaluate to the statements' text; a body that was already evaluated to some
  // other type is refused.
  if (kind_of(text) != value_kind::string) raise_eval_error(6345, "redis関数の３番目の引数不正(NOT EVAL BODY)");
  map_target map;
  {
    char storage[statements_storage];
    text_buffer rewritten;
    text_buffer_init(&rewritten, storage, statements_storage);
    // Frees the buffer on both ways out of the block, including when the template or the parse
    // raises. Its life ends before the walk starts.
    struct buffer_scope {
      text_buffer* b;
      ~buffer_scope() { text_buffer_free(b); }
    } scope{&rewritten};
    uint32_t length;
    const char* bytes = string_text(text, &length);
    int32_t highest;
    record_map_parse_text(redis_statement_columns(bytes, length, &rewritten, &highest), &map);
  }
  // Set before record_map_scoped, as the callback passes a value along with each row.
  map.with_value = true;
  map_walk walk{&pattern, nullptr};
  record_map_scoped(&map, run_map_walk, &walk);
  // The String is also the statement's result, so the hold must not release it on return.
  text_hold.give_back();
  return text;
}

}  // namespace zolk

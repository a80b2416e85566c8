// redis_get and the values of GET replies.
#include "database/redis_read_statements.h"

#include <vector>

#include "database/connections.h"
#include "database/redis_columns.h"
#include "database/redis_key_pattern.h"
#include "database/redis_road.h"
#include "database/row_record.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// The columns of a row: segment numbers, 0 for the value.
struct get_columns {
  // Kept in the order asked and with repeats, because the callback builds each row by walking this
  // list.
  std::vector<uint32_t> columns;
  // Set once a 0 is seen; while it stays false, the walk reads no key from the server.
  bool wants_value = false;
  result_list rows;
};

// Takes a lone index or an Array of them. Since 0 stands for the value, the first segment, number
// 0, cannot be chosen here. The direction is an output redis_parse_index requires and is not used.
void read_columns(value_handle columns, uint32_t segment_count, get_columns* out) {
  int8_t direction;
  auto add = [&](value_handle index) {
    uint32_t n = redis_parse_index(index, true, segment_count, &direction);
    out->columns.push_back(n);
    if (n == 0) out->wants_value = true;
  };
  if (kind_of(columns) == value_kind::array) {
    const array_cell* a = cell_as<array_cell>(columns);
    for (uint32_t i = 0; i < a->count; i++) add(array_elements(a)[i]);
    return;
  }
  add(columns);
}

// Runs once per key of the expansion and appends one row. With columns [2, 0] the row is segment
// 2's text followed by the key's value.
void redis_get_callback(redis_pattern& p, const redis_current& current, void* user) {
  get_columns& g = *static_cast<get_columns*>(user);
  value_handle value = h_undefined;
  if (g.wants_value) {
    uint8_t kind;
    value_handle reply = redis_get_joined(p, current, &kind);
    value = redis_key_value(reply, kind, false, {6180, "redis関数 reply のデータタイプ　エラー"});
  }
  // Holds the value while the row is built, as string creation may raise; a value listed in
  // several columns is retained once for each.
  value_hold value_scope(value);
  array_cell* row;
  const auto n_columns = static_cast<uint32_t>(g.columns.size());
  value_handle r = array_new(n_columns, static_cast<uint32_t>(container_room(n_columns)), &row);
  for (size_t i = 0; i < g.columns.size(); i++) {
    const uint32_t n = g.columns[i];
    array_elements(row)[i] =
        value_retain(n == 0 ? value : string_create(p.at(current[n]), current[n].length));
  }
  g.rows.append(r);
}

}  // namespace

// The reply comes back as it is when its kind is accepted, so the caller takes over the temporary.
// Array and map elements are not checked.
value_handle redis_key_value(value_handle reply, uint8_t kind, bool map_allowed, const redis_value_error& error) {
  switch (kind) {
    case redis_read_string: case redis_read_array: case redis_read_integer: case redis_read_nil:
    case redis_read_double:
      return reply;
    case redis_read_status: return h_undefined;
    case redis_read_map:
      if (map_allowed) return reply;
      break;
    default: break;
  }
  // Nothing else holds the temporary, and the raise below does not return.
  value_discard(reply);
  raise_eval_error(error.code, "%s", error.message);
}

// Evaluates operand 0 itself, so callers start at operand 1. The pointer is checked only at this
// moment; script code in later operands can still close the Connection.
Connection* redis_connection_operand(op_node* node, uint32_t code) {
  value_handle first = eval_value(node_operand(node, 0));
  Connection* c = open_connection(first);
  if (c == nullptr || c->kind != db_redis) {
    value_discard(first);
    raise_eval_error(code, "データベース接続不正");
  }
  return c;
}

namespace ops {

// The pattern is parsed before the columns are read, because its segment count bounds the indexes.
// Nothing is returned until the whole walk has ended; an error in one key drops the rows so far.
value_handle op_redis_get(op_node* node) {
  Connection* c = redis_connection_operand(node, 6185);
  value_handle pattern_value = eval_value(node_operand(node, 1));
  value_hold pattern_hold(pattern_value);
  redis_pattern pattern;
  redis_parse_key_pattern(pattern_value, c, 6185, &pattern);
  get_columns g;
  if (node_operand_count(node) == 3) {
    value_handle columns = redis_columns_operand(node_operand(node, 2));
    value_hold columns_hold(columns);
    read_columns(columns, static_cast<uint32_t>(pattern.segments.size()), &g);
  } else {
    // Without a third operand each row has one element, the value.
    g.columns.push_back(0);
    g.wants_value = true;
  }
  redis_expand_keys(pattern, 0, pattern.current, &g, redis_get_callback);
  return g.rows.take_array();
}

}  // namespace ops

}  // namespace zolk

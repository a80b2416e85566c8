// redis_keys, redis_delete, redis_lremove and redis_linsert.
#include "database/redis_key_statements.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "database/connections.h"
#include "database/redis_bound_pattern.h"
#include "database/redis_key_pattern.h"
#include "database/redis_read_statements.h"
#include "database/redis_road.h"
#include "database/redis_words.h"
#include "database/row_record.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

const redis_bind_codes keys_codes = {
    6520, 6525, "redis関数のキーパターン文字列不正(Escapeされていない文字%があります)",
    6530, 6535, 6540, 6545, 6550, 6555};
const redis_bind_codes delete_codes = {
    6480, 6485, "redis関数のcommand文字列不正(Escapeされていない文字%があります)",
    6490, 6495, 6500, 6505, 6510, 6515};

// A DEL text that has reached this length is sent before the next key.
constexpr uint32_t delete_text_cut = 61441;
// List keys and lremove values are shorter; linsert values shorter than
// value_limit.
constexpr uint32_t key_limit = 3072;
constexpr uint32_t value_limit = 65534;

bool is_array(value_handle v) { return kind_of(v) == value_kind::array; }

// Script code run by the later operands may have closed the Connection.
void check_still_open(const Connection* c, uint32_t code) {
  if (!connection_is_open(c)) raise_eval_error(code, "データベース接続不正");
}

// The text of a String of 1 to limit - 1 bytes; `ok` false for any other
// value.
std::string_view bounded_text(value_handle v, uint32_t limit, bool* ok) {
  *ok = false;
  if (kind_of(v) != value_kind::string) return {};
  uint32_t length;
  const char* text = string_text(v, &length);
  *ok = length > 0 && length < limit;
  return {text, length};
}

// Every key and value goes out as one argument, byte for byte.
void add_argument(redis_words* words, std::string_view text) {
  words->add_text(" ", 1);
  words->add_value(text.data(), static_cast<uint32_t>(text.size()));
}

// Sends the words; an ERROR reply raises 6205, commands sent before stay
// done. The reply is not examined further.
void send_unexamined(Connection* c, redis_words& words) { value_discard(redis_road->send_words(c, words)); }

// ---- redis_keys and redis_delete ----

struct keys_walk {
  result_list keys;
  std::string key;
};

void redis_keys_callback(redis_pattern& p, const redis_current& current, void* user) {
  auto& w = *static_cast<keys_walk*>(user);
  w.key.clear();
  redis_append_key(p, current, &w.key);
  w.keys.append(string_create(w.key.data(), static_cast<uint32_t>(w.key.size())));
}

// The DEL text: "DEL ", then before each key a blank, or, once the text has
// reached the cut, the text is sent and starts again.
struct delete_walk {
  Connection* c = nullptr;
  uint32_t connection_code = 0;
  redis_words words;
  uint32_t keys = 0;
  std::string key;

  void start() {
    words.clear();
    words.add_text("DEL ", 4);
    keys = 0;
  }
  void send() {
    check_still_open(c, connection_code);
    send_unexamined(c, words);
  }
};

void redis_delete_callback(redis_pattern& p, const redis_current& current, void* user) {
  auto& d = *static_cast<delete_walk*>(user);
  d.c = p.connection;
  d.connection_code = p.connection_code;
  d.key.clear();
  redis_append_key(p, current, &d.key);
  if (d.words.built_length() >= delete_text_cut) {
    d.send();
    d.start();
  } else {
    d.words.add_text(" ", 1);
  }
  d.words.add_value(d.key.data(), static_cast<uint32_t>(d.key.size()));
  d.keys++;
}

// The Connection, list key and values of redis_lremove and redis_linsert,
// held for the statement; EVAL `code` when the Connection is not open.
struct list_operands {
  Connection* c;
  value_hold key;
  value_hold values;

  list_operands(op_node* node, uint32_t code)
      : c(redis_connection_operand(node, code)),
        key(eval_value(node_operand(node, 1))),
        values(eval_value(node_operand(node, 2))) {
    check_still_open(c, code);
  }
};

// ---- redis_lremove ----

std::string_view lremove_text(value_handle v) {
  bool ok;
  std::string_view text = bounded_text(v, key_limit, &ok);
  if (!ok) raise_eval_error(6570, "redis関数の引数不正");
  return text;
}

void send_lrem(Connection* c, std::string_view key, std::string_view value) {
  redis_command_words.clear();
  redis_command_words.add_text("LREM", 4);
  add_argument(&redis_command_words, key);
  redis_command_words.add_text(" 1", 2);
  add_argument(&redis_command_words, value);
  send_unexamined(c, redis_command_words);
}

// ---- redis_linsert ----

// A text of the merge: an element of the list, or a value to insert.
struct merge_entry {
  std::string_view text;
  bool existing;
};

// Ascending by the texts' bytes; of equal texts the list's element first.
bool redis_cmp_text(const merge_entry& a, const merge_entry& b) {
  int c = a.text.compare(b.text);
  if (c != 0) return c < 0;
  return a.existing && !b.existing;
}

// The entries name texts of the list (a temporary freed with the state),
// of number elements and of the values.
struct merge_state {
  value_handle list = h_undefined;
  std::vector<merge_entry> entries;
  std::deque<std::string> numbers;

  merge_state() = default;
  ~merge_state() { value_discard(list); }
  merge_state(const merge_state&) = delete;
  merge_state& operator=(const merge_state&) = delete;
};

std::string_view linsert_text(value_handle v, uint32_t limit) {
  bool ok;
  std::string_view text = bounded_text(v, limit, &ok);
  if (!ok) raise_eval_error(6580, "redis関数のcommand文字列不正");
  return text;
}

// The values to insert, all checked.
std::vector<std::string_view> linsert_values(value_handle values) {
  std::vector<std::string_view> texts;
  if (!is_array(values)) {
    texts.push_back(linsert_text(values, value_limit));
    return texts;
  }
  const array_cell* a = cell_as<array_cell>(values);
  for (uint32_t i = 0; i < a->count; i++) texts.push_back(linsert_text(array_elements(a)[i], value_limit));
  return texts;
}

// The text of a list element (a String, or a number written "%d" / "%g");
// any other element raises 6560.
std::string_view element_text(value_handle e, merge_state* m) {
  char digits[40];
  switch (kind_of(e)) {
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(e, &length);
      return {text, length};
    }
    case value_kind::integer: std::snprintf(digits, sizeof digits, "%d", integer_value(e)); break;
    case value_kind::float_: std::snprintf(digits, sizeof digits, "%g", float_value(e)); break;
    default: raise_eval_error(6560, "redis関数のKey型不正");
  }
  m->numbers.emplace_back(digits);
  return m->numbers.back();
}

// LRANGE key 0 -1: each element an existing entry of the merge. A reply
// that is not a list raises 6560.
uint32_t redis_lrange_values(Connection* c, std::string_view key, merge_state* m) {
  redis_command_words.clear();
  redis_command_words.add_text("LRANGE", 6);
  add_argument(&redis_command_words, key);
  redis_command_words.add_text(" 0 -1", 5);
  uint8_t kind;
  m->list = redis_road->read_words(c, redis_command_words, &kind);
  if (kind != redis_read_array) raise_eval_error(6560, "redis関数のKey型不正");
  const array_cell* a = cell_as<array_cell>(m->list);
  for (uint32_t i = 0; i < a->count; i++) m->entries.push_back({element_text(array_elements(a)[i], m), true});
  return a->count;
}

// Sorts the elements and the values not already in the list together.
void merge_values(const std::vector<std::string_view>& values, merge_state* m) {
  std::vector<merge_entry>& e = m->entries;
  for (std::string_view v : values) e.push_back({v, false});
  std::sort(e.begin(), e.end(), redis_cmp_text);
  std::vector<merge_entry> kept;
  const merge_entry* last_existing = nullptr;
  for (const merge_entry& x : e) {
    if (x.existing) last_existing = &x;
    if (!x.existing && last_existing != nullptr && last_existing->text == x.text) continue;
    kept.push_back(x);
  }
  e.swap(kept);
}

// One push of the new entries in [from, to): RPUSH ascending, LPUSH from
// the greatest down so that the list begins ascending.
void send_push(Connection* c, std::string_view key, const std::vector<merge_entry>& e, size_t from, size_t to,
               bool right) {
  redis_command_words.clear();
  redis_command_words.add_text(right ? "RPUSH" : "LPUSH", 5);
  add_argument(&redis_command_words, key);
  for (size_t i = 0; i < to - from; i++) add_argument(&redis_command_words, e[right ? from + i : to - 1 - i].text);
  send_unexamined(c, redis_command_words);
}

void send_linsert(Connection* c, std::string_view key, std::string_view pivot, std::string_view value) {
  redis_command_words.clear();
  redis_command_words.add_text("LINSERT", 7);
  add_argument(&redis_command_words, key);
  redis_command_words.add_text(" AFTER", 6);
  add_argument(&redis_command_words, pivot);
  add_argument(&redis_command_words, value);
  send_unexamined(c, redis_command_words);
}

// The tail after the last element (all of them when the list is empty) in
// one RPUSH, the head before the first element in one LPUSH, every other
// new entry after its predecessor in the sorted order.
void send_merge(Connection* c, std::string_view key, const std::vector<merge_entry>& e) {
  size_t first = e.size(), last = e.size();
  for (size_t i = 0; i < e.size(); i++) {
    if (!e[i].existing) continue;
    if (first == e.size()) first = i;
    last = i;
  }
  const size_t head = first == e.size() ? 0 : first;
  const size_t tail = last == e.size() ? 0 : last + 1;
  if (tail < e.size()) send_push(c, key, e, tail, e.size(), true);
  if (head > 0) send_push(c, key, e, 0, head, false);
  for (size_t i = head + 1; i < tail; i++)
    if (!e[i].existing) send_linsert(c, key, e[i - 1].text, e[i].text);
}

}  // namespace

namespace ops {

value_handle op_redis_keys(op_node* node) {
  Connection* c = redis_connection_operand(node, keys_codes.connection);
  keys_walk w;
  redis_parse_key_pattern_bound(node, c, keys_codes, &w, redis_keys_callback);
  return w.keys.take_array();
}

value_handle op_redis_delete(op_node* node) {
  Connection* c = redis_connection_operand(node, delete_codes.connection);
  delete_walk d;
  d.start();
  redis_parse_key_pattern_bound(node, c, delete_codes, &d, redis_delete_callback);
  if (d.keys > 0) d.send();
  return h_undefined;
}

value_handle op_redis_lremove(op_node* node) {
  list_operands o(node, 6565);
  Connection* c = o.c;
  const std::string_view key = lremove_text(o.key.value());
  const value_handle values = o.values.value();
  if (!is_array(values)) {
    send_lrem(c, key, lremove_text(values));
    return h_undefined;
  }
  const array_cell* a = cell_as<array_cell>(values);
  for (uint32_t i = 0; i < a->count; i++) lremove_text(array_elements(a)[i]);
  for (uint32_t i = 0; i < a->count; i++) send_lrem(c, key, lremove_text(array_elements(a)[i]));
  return h_undefined;
}

value_handle op_redis_linsert(op_node* node) {
  list_operands o(node, 6575);
  const std::string_view key = linsert_text(o.key.value(), key_limit);
  const std::vector<std::string_view> texts = linsert_values(o.values.value());
  merge_state m;
  redis_lrange_values(o.c, key, &m);
  merge_values(texts, &m);
  send_merge(o.c, key, m.entries);
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

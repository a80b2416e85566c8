// Array and associative-array methods that change the receiver, and slice.
//
// Element handles are owned by the array. A value taken out by shift or pop
// leaves with the array's reference given up without freeing it: it is a
// temporary for the caller unless something else still holds it. Old
// elements are released only once the array is consistent again, and while
// they are released the receiver itself is held, so that a value freed on
// the way cannot take the receiver with it.
#include "builtins/array_changing.h"

#include <algorithm>
#include <cstring>

#include "builtins/array_storage.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Integer keys keep 24 bits.
constexpr int64_t integer_key_limit = 0x1000000;

// The largest integer key of the pairs, -1 when there is none.
int64_t largest_integer_key(assoc_cell* a) { return pairs_largest_integer_key(pair_cell(a)); }

void check_key_room(int64_t highest) {
  if (highest >= integer_key_limit) raise_eval_error(2032, "インデックス不正");
}

value_handle new_count(uint32_t count) { return integer_create(static_cast<int32_t>(count)); }

// The value taken out: the array's reference passes to the caller.
value_handle taken_out(value_handle v) {
  value_unretain(v);
  return v;
}

uint32_t optional_position(const value_handle* args, int32_t n, int32_t i, uint32_t absent,
                           uint32_t count) {
  return n > i ? array_position(args[i], count) : absent;
}

}  // namespace

value_handle array_reverse(array_cell* receiver, const value_handle*, int32_t) {
  value_handle self = get_self_16(receiver);
  uint32_t* elements = array_elements(receiver);
  std::reverse(elements, elements + receiver->count);
  return self;
}

value_handle array_shift(array_cell* receiver, const value_handle*, int32_t) {
  uint32_t count = receiver->count;
  if (count == 0) return h_undefined;
  uint32_t* elements = array_elements(receiver);
  value_handle first = elements[0];
  std::memmove(elements, elements + 1, (count - 1) * sizeof(uint32_t));
  receiver->count = count - 1;
  return taken_out(first);
}

value_handle assoc_shift(assoc_cell* receiver, const value_handle*, int32_t) {
  uint32_t count = receiver->count;
  if (count == 0) return h_undefined;
  value_pair* pairs = assoc_pairs(receiver);
  value_handle first = pairs[0].value;
  std::memmove(pairs, pairs + 1, (count - 1) * sizeof(value_pair));
  receiver->count = count - 1;
  pairs_changed(pair_cell(receiver));
  return taken_out(first);
}

value_handle array_pop(array_cell* receiver, const value_handle*, int32_t) {
  uint32_t count = receiver->count;
  if (count == 0) return h_undefined;
  uint32_t* elements = array_elements(receiver);
  value_handle last = elements[count - 1];
  elements[count - 1] = h_undefined;
  receiver->count = count - 1;
  return taken_out(last);
}

value_handle assoc_pop(assoc_cell* receiver, const value_handle*, int32_t) {
  uint32_t count = receiver->count;
  if (count == 0) return h_undefined;
  value_pair* pairs = assoc_pairs(receiver);
  value_handle last = pairs[count - 1].value;
  uint32_t key = pairs[count - 1].key;
  pairs[count - 1] = {0, h_undefined};
  receiver->count = count - 1;
  pairs_last_removed(pair_cell(receiver), key);
  return taken_out(last);
}

value_handle array_push(array_cell* receiver, const value_handle* args, int32_t n) {
  uint32_t count = receiver->count;
  array_reserve(receiver, count + static_cast<uint32_t>(n));
  uint32_t* elements = array_elements(receiver);
  for (int32_t i = 0; i < n; i++) elements[count + i] = value_retain(args[i]);
  receiver->count = count + static_cast<uint32_t>(n);
  return new_count(receiver->count);
}

// The new pairs follow the largest integer key, counted as 0 when there is
// none, so the first key is never below 1.
value_handle assoc_push(assoc_cell* receiver, const value_handle* args, int32_t n) {
  int64_t next = std::max<int64_t>(largest_integer_key(receiver), 0) + 1;
  check_key_room(next + n - 1);
  uint32_t count = receiver->count;
  assoc_reserve(receiver, count + static_cast<uint32_t>(n));
  value_pair* pairs = assoc_pairs(receiver);
  for (int32_t i = 0; i < n; i++)
    pairs[count + i] = {integer_key(static_cast<int32_t>(next + i)), value_retain(args[i])};
  receiver->count = count + static_cast<uint32_t>(n);
  pairs_appended(pair_cell(receiver), count);
  return new_count(receiver->count);
}

value_handle array_unshift(array_cell* receiver, const value_handle* args, int32_t n) {
  uint32_t count = receiver->count;
  array_reserve(receiver, count + static_cast<uint32_t>(n));
  uint32_t* elements = array_elements(receiver);
  std::memmove(elements + n, elements, count * sizeof(uint32_t));
  for (int32_t i = 0; i < n; i++) elements[i] = value_retain(args[i]);
  receiver->count = count + static_cast<uint32_t>(n);
  return new_count(receiver->count);
}

value_handle assoc_unshift(assoc_cell* receiver, const value_handle* args, int32_t n) {
  check_key_room(largest_integer_key(receiver) + n);
  uint32_t count = receiver->count;
  assoc_reserve(receiver, count + static_cast<uint32_t>(n));
  value_pair* pairs = assoc_pairs(receiver);
  std::memmove(pairs + n, pairs, count * sizeof(value_pair));
  for (uint32_t i = static_cast<uint32_t>(n); i < count + n; i++)
    if (is_integer_key(pairs[i].key)) pairs[i].key += static_cast<uint32_t>(n);
  for (int32_t i = 0; i < n; i++) pairs[i] = {integer_key(i), value_retain(args[i])};
  receiver->count = count + static_cast<uint32_t>(n);
  pairs_changed(pair_cell(receiver));
  return new_count(receiver->count);
}

value_handle array_slice(array_cell* receiver, const value_handle* args, int32_t n) {
  uint32_t count = receiver->count;
  uint32_t start = optional_position(args, n, 0, 0, count);
  uint32_t end = optional_position(args, n, 1, count, count);
  uint32_t length = start < count && start < end ? end - start : 0;
  array_cell* result;
  value_handle h = array_new(0, static_cast<uint32_t>(container_room(length)), &result);
  const uint32_t* source = array_elements(receiver);
  uint32_t* elements = array_elements(result);
  for (uint32_t k = 0; k < length; k++) {
    elements[k] = array_copy_element(source[start + k]);
    result->count = k + 1;
  }
  return h;
}

value_handle array_splice(array_cell* receiver, const value_handle* args, int32_t n) {
  uint32_t count = receiver->count;
  uint32_t start = array_position(args[0], count);
  if (n == 1) {
    // The tail moves to the result with its references.
    array_cell* result;
    value_handle h = array_new(count - start, static_cast<uint32_t>(container_room(count - start)), &result);
    std::memcpy(array_elements(result), array_elements(receiver) + start,
                (count - start) * sizeof(uint32_t));
    receiver->count = start;
    return h;
  }
  if (kind_of(args[1]) != value_kind::integer) raise_eval_error(2530, "引数不正(非整数)");
  int64_t asked = integer_value(args[1]);
  uint32_t d = asked < 1 ? 0 : static_cast<uint32_t>(std::min<int64_t>(asked, count - start));
  if (n == 2 && d == 0) raise_eval_error(2535, "引数不正(要素の削除・追加がない)");
  auto items = static_cast<uint32_t>(n - 2);
  array_reserve(receiver, count - d + items);
  uint32_t* elements = array_elements(receiver);
  held_handles removed(d);
  for (uint32_t i = 0; i < d; i++) removed.adopt(elements[start + i]);
  std::memmove(elements + start + items, elements + start + d,
               (count - start - d) * sizeof(uint32_t));
  for (uint32_t i = 0; i < items; i++) elements[start + i] = value_retain(args[2 + i]);
  receiver->count = count - d + items;
  return h_undefined;
}

value_handle array_fill(array_cell* receiver, const value_handle* args, int32_t n) {
  value_handle self = get_self_16(receiver);
  uint32_t count = receiver->count;
  uint32_t start = optional_position(args, n, 1, 0, count);
  uint32_t end = optional_position(args, n, 2, count, count);
  value_hold hold(self);
  uint32_t* elements = array_elements(receiver);
  for (uint32_t i = start; i < end; i++) {
    value_handle old = elements[i];
    elements[i] = value_retain(args[0]);
    value_release(old);
  }
  hold.give_back();
  return self;
}

value_handle array_copyWithin(array_cell* receiver, const value_handle* args, int32_t n) {
  value_handle self = get_self_16(receiver);
  uint32_t count = receiver->count;
  uint32_t target = array_position(args[0], count);
  uint32_t start = optional_position(args, n, 1, 0, count);
  uint32_t end = optional_position(args, n, 2, count, count);
  uint32_t length = start < end ? end - start : 0;
  value_hold hold(self);
  {
    // The source values are held aside: a position written first may be
    // one the source still has to be read from.
    held_handles source(length);
    uint32_t* elements = array_elements(receiver);
    for (uint32_t k = 0; k < length; k++) source.add(elements[start + k]);
    for (uint32_t k = 0; k < length && target + k < count; k++) {
      value_handle copy = array_copy_element(source.items()[k]);
      value_handle old = elements[target + k];
      elements[target + k] = copy;
      value_release(old);
    }
  }
  hold.give_back();
  return self;
}

}  // namespace zolk

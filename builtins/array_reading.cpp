// Array and associative-array methods that read the receiver.
#include "builtins/array_reading.h"

#include <cstring>

#include "builtins/array_storage.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Masking a key with this leaves its number, 0 to 16777215. The bits above are not part of the
// number, so a key must pass the integer_key test first.
constexpr uint32_t integer_key_bits = 0xFFFFFF;

// The values of an Array or of an associative array's pairs, in order.
struct array_element_getter {
  // Pointer and count are read once, at construction. The getter holds no reference, so it is
  // meant for use within one call while the array stays as it is.
  const uint32_t* elements;
  uint32_t count;
  explicit array_element_getter(const array_cell* a) : elements(array_elements(a)), count(a->count) {}
  value_handle value(uint32_t i) const { return elements[i]; }
};

// Has the same shape as array_element_getter, so the join and concat templates accept either. Keys
// are ignored here; assoc_entry_getter adds them.
struct assoc_value_getter {
  const value_pair* pairs;
  uint32_t count;
  explicit assoc_value_getter(const assoc_cell* a) : pairs(assoc_pairs(a)), count(a->count) {}
  value_handle value(uint32_t i) const { return pairs[i].value; }
};

// Also the position of entry i: an Array's index; an associative array's
// integer key. A pair under a name has no position and is never reported.
struct array_entry_getter : array_element_getter {
  using array_element_getter::array_element_getter;
  // An Array element always has a position, so the searches never skip one.
  bool position(uint32_t i, int64_t* p) const {
    *p = i;
    return true;
  }
  // The count that negative starts count back from.
  int64_t end() const { return count; }
};

struct assoc_entry_getter : assoc_value_getter {
  using assoc_value_getter::assoc_value_getter;
  // On false *p is left untouched; callers test the result before they use it, and end() relies on
  // its starting value surviving.
  bool position(uint32_t i, int64_t* p) const {
    uint32_t key = pairs[i].key;
    if (kind_of(key) != value_kind::integer_key) return false;
    *p = key & integer_key_bits;
    return true;
  }
  // One past the key of the last pair with an integer key (0 when none).
  int64_t end() const {
    // Walks back over trailing named pairs. Keys 9, 2, "a" give 3: the last integer key in pair
    // order counts, not the largest. With no integer key p stays -1 and the result is 0.
    int64_t p = -1;
    for (uint32_t i = count; i > 0 && !position(i - 1, &p); i--) {
    }
    return p + 1;
  }
};

// ---- searching -----------------------------------------------------------------

enum class search_kind : uint8_t { number, text, other };

// The searched value unpacked once, so that the loop need not repeat it for each element. Only the
// fields that belong to kind are meaningful, and text points to the string's own bytes without
// holding the string.
struct search_value {
  search_kind kind;
  double number;
  const char* text;
  uint32_t length;
};

search_value search_of(value_handle v) {
  switch (kind_of(v)) {
    case value_kind::integer:
      // Integers are widened to double, so 2 finds 2.0 and the reverse.
      return {search_kind::number, static_cast<double>(integer_value(v)), nullptr, 0};
    case value_kind::float_:
      return {search_kind::number, float_value(v), nullptr, 0};
    case value_kind::string: {
      search_value s{search_kind::text, 0, nullptr, 0};
      s.text = string_text(v, &s.length);
      return s;
    }
    default:
      return {search_kind::other, 0, nullptr, 0};
  }
}

// Numbers match numbers of equal value (never a NaN); texts match texts of
// the same bytes.
bool search_matches(const search_value& s, value_handle element) {
  // The number case returns before the string case is reached, so a number never matches its own
  // text: 1 does not find "1".
  value_kind k = kind_of(element);
  if (s.kind == search_kind::number) {
    if (k == value_kind::integer) return static_cast<double>(integer_value(element)) == s.number;
    return k == value_kind::float_ && float_value(element) == s.number;
  }
  if (s.kind != search_kind::text || k != value_kind::string) return false;
  uint32_t length;
  const char* text = string_text(element, &length);
  // Lengths are compared first, which keeps memcmp within both texts.
  return length == s.length && std::memcmp(text, s.text, length) == 0;
}

// For searches that reject a value of any other kind. The error code is the caller's: 2510 from
// indexOf, 2515 from lastIndexOf. array_includes calls search_of itself and answers false instead.
search_value searched(const value_handle* args, uint32_t code) {
  search_value s = search_of(args[0]);
  if (s.kind == search_kind::other) raise_eval_error(code, "Arrayの引数不正");
  return s;
}

// The start argument: an Integer; a negative one counts back from end.
int64_t search_start(const value_handle* args, int32_t n, int64_t end, int64_t absent) {
  if (n < 2) return absent;
  if (kind_of(args[1]) != value_kind::integer) raise_eval_error(2500, "引数が整数ではありません");
  int64_t s = integer_value(args[1]);
  // With end 5, a start of -2 becomes 3 and one of -9 becomes 0. A start beyond the end is
  // returned as it is; callers deal with it.
  if (s < 0) {
    s += end;
    if (s < 0) s = 0;
  }
  return s;
}

// Returns the position of the first match, which for an associative array is the key and not the
// pair's index. The value is checked before the start argument, so a call with both wrong raises
// 2510.
template <typename Getter>
value_handle array_indexOf_common(const Getter& g, const value_handle* args, int32_t n,
                                  int64_t start_limit) {
  search_value s = searched(args, 2510);
  int64_t start = search_start(args, n, g.end(), 0);
  if (start > start_limit) start = start_limit;
  // The scan covers all entries and filters by position, because integer keys need not ascend in
  // pair order: a start of 5 over keys 9, 2, 7 skips only the middle pair.
  for (uint32_t i = 0; i < g.count; i++) {
    int64_t p;
    if (g.position(i, &p) && p >= start && search_matches(s, g.value(i)))
      return integer_create(static_cast<int32_t>(p));
  }
  return integer_create(-1);
}

// Scans backwards and accepts positions up to and including start. Without a start argument
// INT64_MAX admits every position. A start clamped to 0 still tests position 0: searching 7 in [7,
// 8] from -9 returns 0.
template <typename Getter>
value_handle array_lastIndexOf_common(const Getter& g, const value_handle* args, int32_t n) {
  search_value s = searched(args, 2515);
  int64_t start = search_start(args, n, g.end(), INT64_MAX);
  for (uint32_t i = g.count; i > 0; i--) {
    int64_t p;
    if (g.position(i - 1, &p) && p <= start && search_matches(s, g.value(i - 1)))
      return integer_create(static_cast<int32_t>(p));
  }
  return integer_create(-1);
}

// ---- building -------------------------------------------------------------------

uint32_t container_count(value_handle v) {
  // Doubles as the type check of concat: it runs over all arguments before the result is
  // allocated, so a bad one raises with nothing built.
  value_kind k = kind_of(v);
  if (k != value_kind::array && k != value_kind::assoc)
    raise_eval_error(2505, "Array.concatの引数不正");
  return k == value_kind::array ? cell_as<array_cell>(v)->count : cell_as<assoc_cell>(v)->count;
}

// Appends the values of g to elements at *at, each retained.
template <typename Getter>
void put_values(const Getter& g, uint32_t* elements, uint32_t* at) {
  for (uint32_t i = 0; i < g.count; i++) elements[(*at)++] = value_retain(g.value(i));
}

// Whatever is not an Array is taken as an associative array, so container_count must have accepted
// v first.
void put_container(value_handle v, uint32_t* elements, uint32_t* at) {
  if (kind_of(v) == value_kind::array)
    put_values(array_element_getter(cell_as<array_cell>(v)), elements, at);
  else
    put_values(assoc_value_getter(cell_as<assoc_cell>(v)), elements, at);
}

template <typename Receiver, typename Getter>
value_handle array_concat_common(const Receiver* receiver, const value_handle* args, int32_t n) {
  // The sum is kept in 64 bits so that it cannot wrap before the limit below is tested.
  uint64_t total = receiver->count;
  for (int32_t i = 0; i < n; i++) total += container_count(args[i]);
  if (total > UINT32_MAX - 10) raise_out_of_memory();
  array_cell* result;
  // The result starts with its final count, and the puts below fill exactly that many slots. An
  // Array of 2 joined with an associative array of 3 pairs gives 5 elements; the keys are dropped.
  value_handle h = array_new(static_cast<uint32_t>(total), static_cast<uint32_t>(container_room(total)), &result);
  uint32_t* elements = array_elements(result);
  uint32_t at = 0;
  put_values(Getter(receiver), elements, &at);
  for (int32_t i = 0; i < n; i++) put_container(args[i], elements, &at);
  return h;
}

template <typename Getter>
value_handle array_join_common(const Getter& g, const value_handle* args, int32_t n) {
  // The comma applies only when no argument is given. An argument that is not a string raises; an
  // empty string joins the values with nothing between them.
  const char* separator = ",";
  uint32_t separator_length = 1;
  if (n >= 1) {
    if (kind_of(args[0]) != value_kind::string) raise_eval_error(2525, "引数不正");
    separator = string_text(args[0], &separator_length);
  }
  array_text text;
  for (uint32_t i = 0; i < g.count; i++) {
    if (i != 0) text.append(separator, separator_length);
    text.append_value(g.value(i));
  }
  return text.make_string();
}

void append_key(array_text& text, uint32_t key) {
  if (kind_of(key) == value_kind::integer_key) {
    // A 24-bit key has at most 8 digits, which fits.
    char digits[12];
    text.append(digits, integer_text(static_cast<int32_t>(key & integer_key_bits), digits));
    return;
  }
  // A key under a name carries its atom in the handle bits.
  name_atom atom = key & handle_mask;
  text.append(atom_text(atom), atom_text_length(atom));
}

}  // namespace

value_handle array_keys(array_cell* receiver, const value_handle*, int32_t) {
  uint32_t count = receiver->count;
  if (count > UINT32_MAX - 10) raise_out_of_memory();
  array_cell* result;
  value_handle h = array_new(0, static_cast<uint32_t>(container_room(count)), &result);
  uint32_t* elements = array_elements(result);
  for (uint32_t i = 0; i < count; i++) {
    elements[i] = value_retain(integer_create(static_cast<int32_t>(i)));
    // The count grows with each stored element, so it never covers an unwritten slot while
    // integer_create runs for the next one.
    result->count = i + 1;
  }
  return h;
}

value_handle assoc_keys(assoc_cell* receiver, const value_handle*, int32_t) {
  uint32_t count = receiver->count;
  if (count > UINT32_MAX - 10) raise_out_of_memory();
  array_cell* result;
  value_handle h = array_new(0, static_cast<uint32_t>(container_room(count)), &result);
  uint32_t* elements = array_elements(result);
  const value_pair* pairs = assoc_pairs(receiver);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t key = pairs[i].key;
    // An integer key becomes an Integer value, retained for the result. A name's handle bits are
    // stored directly, without a retain.
    elements[i] = kind_of(key) == value_kind::integer_key
                      ? value_retain(integer_create(static_cast<int32_t>(key & integer_key_bits)))
                      : key & handle_mask;
    result->count = i + 1;
  }
  return h;
}

value_handle array_concat(array_cell* receiver, const value_handle* args, int32_t n) {
  return array_concat_common<array_cell, array_element_getter>(receiver, args, n);
}

value_handle assoc_concat(assoc_cell* receiver, const value_handle* args, int32_t n) {
  return array_concat_common<assoc_cell, assoc_value_getter>(receiver, args, n);
}

value_handle array_indexOf(array_cell* receiver, const value_handle* args, int32_t n) {
  // A start past the end is cut to count, which no index reaches, so the search gives -1.
  return array_indexOf_common(array_entry_getter(receiver), args, n, receiver->count);
}

value_handle assoc_indexOf(assoc_cell* receiver, const value_handle* args, int32_t n) {
  // Keys can be far larger than the count, so start is not limited: a single pair with key 500 is
  // still found from 400.
  return array_indexOf_common(assoc_entry_getter(receiver), args, n, INT64_MAX);
}

value_handle array_lastIndexOf(array_cell* receiver, const value_handle* args, int32_t n) {
  return array_lastIndexOf_common(array_entry_getter(receiver), args, n);
}

value_handle assoc_lastIndexOf(assoc_cell* receiver, const value_handle* args, int32_t n) {
  return array_lastIndexOf_common(assoc_entry_getter(receiver), args, n);
}

value_handle array_includes(array_cell* receiver, const value_handle* args, int32_t n) {
  uint32_t count = receiver->count;
  // An empty receiver answers before the arguments are looked at, so even a start of the wrong
  // type raises nothing here.
  if (count == 0) return h_false;
  int64_t start = search_start(args, n, count, 0);
  search_value s = search_of(args[0]);
  // A start at or past the end gives false; the test also makes the narrowing to uint32_t below
  // lossless.
  if (start >= count || s.kind == search_kind::other) return h_false;
  const uint32_t* elements = array_elements(receiver);
  for (uint32_t i = static_cast<uint32_t>(start); i < count; i++)
    if (search_matches(s, elements[i])) return h_true;
  return h_false;
}

value_handle array_join(array_cell* receiver, const value_handle* args, int32_t n) {
  return array_join_common(array_element_getter(receiver), args, n);
}

value_handle assoc_join(assoc_cell* receiver, const value_handle* args, int32_t n) {
  return array_join_common(assoc_value_getter(receiver), args, n);
}

value_handle array_toString(array_cell* receiver, const value_handle*, int32_t) {
  array_text text;
  text.append("[", 1);
  const uint32_t* elements = array_elements(receiver);
  for (uint32_t i = 0; i < receiver->count; i++) {
    if (i != 0) text.append(",", 1);
    text.append_value(elements[i]);
  }
  text.append("]", 1);
  return text.make_string();
}

value_handle assoc_toString(assoc_cell* receiver, const value_handle*, int32_t) {
  array_text text;
  const value_pair* pairs = assoc_pairs(receiver);
  for (uint32_t i = 0; i < receiver->count; i++) {
    // The first pair brings the opening bracket and later ones a comma: keys 1 and a with values 5
    // and 6 give "[1:5,a:6]".
    text.append(i == 0 ? "[" : ",", 1);
    append_key(text, pairs[i].key);
    text.append(":", 1);
    text.append_value(pairs[i].value);
  }
  // Without pairs the loop wrote no bracket, so it is added here and the result is "[]".
  if (receiver->count == 0) text.append("[", 1);
  text.append("]", 1);
  return text.make_string();
}

}  // namespace zolk

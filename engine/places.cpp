// Element and member reads, the places they record, and the store operators
// that write through them.
#include "engine/places.h"

#include <cstring>

#include "engine/arithmetic.h"
#include "engine/builtin_hooks.h"
#include "engine/comparison.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/opcodes.h"
#include "engine/pair_index.h"
#include "engine/regexp_layout.h"
#include "engine/scalars.h"
#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

namespace {

constexpr uint32_t pair_growth = 11;
constexpr uint32_t hash_capacity_limit = 0xFFFF;
// integer_key keeps 24 bits of an index.
constexpr int32_t integer_key_limit = 0x1000000;

bool is_container_place(place_type t) {
  return t == place_type::array_element || t == place_type::pair ||
         t == place_type::regexp_last_index;
}

bool is_slot_place(place_type t) {
  return t == place_type::local_slot || t == place_type::global_slot;
}

// ---- containers followed through an Array's conversion ----

container_watch* watches = nullptr;  // the watches in force, newest first

// Where the Array of the last element place read (op_index) came from.
struct element_source {
  value_ptr_record holder;
  value_handle array;
};
element_source last_element_source = {};

// Whether two records name the same place (slot, element or member).
bool same_place(const value_ptr_record& a, const value_ptr_record& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case place_type::local_slot:
    case place_type::global_slot:
      return a.index == b.index;
    case place_type::array_element:
      return a.container == b.container && a.index == b.index;
    case place_type::pair:
      return a.container == b.container && (a.key & handle_mask) == (b.key & handle_mask);
    default:
      return false;
  }
}

// An element place of an Array becomes the pair of the same index in the
// associative array h made from it.
void element_to_pair(value_ptr_record& p, value_handle h) {
  p = {place_type::pair, p.index, 0, pairs_of(h).pairs, h, integer_key(static_cast<int32_t>(p.index))};
}

// ---- pairs of associative arrays and Hashes ----

void set_pair_place(value_handle c, value_pair* pairs, uint32_t i) {
  value_ptr = {place_type::pair, i, 0, pairs, c, pairs[i].key};
  value_ptr_const = 0;
}

// The block of a container's pairs, moved to a larger one when it has no
// room for `capacity` pairs: twice the room it had, so that a run of appends
// copies the pairs only a logarithmic number of times.
block_handle pairs_room(block_handle block, const pair_view& v, uint64_t capacity) {
  uint64_t room = block_room(block) / sizeof(value_pair);
  if (capacity <= room) return block;
  uint64_t fresh_room = room * 2 > capacity ? room * 2 : capacity;
  if (fresh_room * sizeof(value_pair) > INT32_MAX) fresh_room = capacity;
  if (fresh_room * sizeof(value_pair) > INT32_MAX) raise_out_of_memory();
  void* fresh;
  block_handle b = block_alloc(static_cast<int32_t>(fresh_room * sizeof(value_pair)), &fresh);
  std::memcpy(fresh, v.pairs, v.count * sizeof(value_pair));
  block_free(block);
  return b;
}

// Raises the capacity by pair_growth pairs (the field scripts' copies
// follow); the block keeps hidden spare room beyond it.
void pairs_grow(value_handle c) {
  bool hash = kind_of(c) == value_kind::hash;
  pair_view v = pairs_of(c);
  uint64_t capacity = uint64_t{v.capacity} + pair_growth;
  if (hash && capacity > hash_capacity_limit) capacity = hash_capacity_limit;
  if (hash) {
    auto* h = cell_as<hash_cell>(c);
    h->pairs = pairs_room(h->pairs, v, capacity);
    h->capacity = static_cast<uint16_t>(capacity);
  } else {
    auto* a = cell_as<assoc_cell>(c);
    a->pairs = pairs_room(a->pairs, v, capacity);
    a->capacity = static_cast<uint32_t>(capacity);
  }
}

// Appends {key, undefined} and returns its index.
uint32_t pair_append(value_handle c, uint32_t key) {
  bool hash = kind_of(c) == value_kind::hash;
  pair_view v = pairs_of(c);
  if (hash && v.count >= hash_member_limit)
    raise_eval_error(1435, "Buffer Overflow(Hash %u)", v.count + 1);
  if (v.count + 1 >= v.capacity) pairs_grow(c);
  v = pairs_of(c);
  v.pairs[v.count] = {key, h_undefined};
  if (hash)
    cell_as<hash_cell>(c)->count = static_cast<uint16_t>(v.count + 1);
  else
    cell_as<assoc_cell>(c)->count = v.count + 1;
  pairs_appended(pair_cell(c), v.count);
  return v.count;
}

// The member of an associative array or Hash under a key: found, its value
// and place; missing, `undefined` with no place, or, while creating, a new
// member. search 0 skips the search (a name no container can hold).
value_handle member_of(value_handle c, uint32_t key, bool search) {
  if (search) {
    int32_t i = pairs_find(pair_cell(c), key);
    if (i >= 0) {
      value_pair* pairs = pairs_of(c).pairs;
      set_pair_place(c, pairs, static_cast<uint32_t>(i));
      return pairs[i].value;
    }
  }
  if (!value_ptr_creating) {
    place_clear();
    return h_undefined;
  }
  uint32_t i = pair_append(c, key);
  set_pair_place(c, pairs_of(c).pairs, i);
  return h_undefined;
}

// The key of a string or name index. A string is interned; false when that
// made a new name, which no container can hold yet.
bool key_of(value_handle index, uint32_t* key) {
  if (kind_of(index) != value_kind::string) {
    *key = index & handle_mask;
    return true;
  }
  uint32_t length;
  const char* text = string_text(index, &length);
  uint32_t before = name_count();
  *key = atom_intern_text(text, length);
  return name_count() == before;
}

// ---- element reads ----

// Character n of a string (counted in UTF-8 characters) as a new string.
value_handle string_char(value_handle s, int32_t n) {
  uint32_t length;
  const char* text = string_text(s, &length);
  uint32_t at = 0;
  for (int32_t k = 0; k < n && at < length; k++) at += utf8_char_length(static_cast<uint8_t>(text[at]));
  place_clear();
  if (at >= length) return h_undefined;
  uint32_t width = utf8_char_length(static_cast<uint8_t>(text[at]));
  if (width > length - at) width = length - at;
  return string_create(text + at, width);
}

// Turns the Array t into an associative array holding its elements and a
// new pair for index n; the new value replaces t at the place t was read
// from when that place still holds it.
value_handle array_to_assoc(value_handle t, int32_t n, const value_ptr_record& noted) {
  if (n >= integer_key_limit) raise_eval_error(2032, "インデックス不正");
  uint32_t count = cell_as<array_cell>(t)->count;
  value_handle h;
  auto* c = reinterpret_cast<assoc_cell*>(cell_alloc(value_kind::assoc, &h, 0));
  void* block;
  c->pairs = block_alloc(static_cast<int32_t>((count + pair_growth) * sizeof(value_pair)), &block);
  c->capacity = count + pair_growth;
  c->count = count + 1;
  auto* pairs = static_cast<value_pair*>(block);
  const uint32_t* elements = block_as<uint32_t>(cell_as<array_cell>(t)->elements);
  for (uint32_t k = 0; k < count; k++)
    pairs[k] = {integer_key(static_cast<int32_t>(k)), value_retain(elements[k])};
  pairs[count] = {integer_key(n), h_undefined};
  value_handle* holder = noted.type == place_type::none ? nullptr : place_resolve(noted);
  if (holder != nullptr && *holder == t) {
    *holder = value_retain(h);
    value_release(t);
    container_watch::array_converted(t, noted, h);
  }
  set_pair_place(h, pairs, count);
  return h_undefined;
}

value_handle array_element(value_handle t, int32_t n, const value_ptr_record& noted) {
  auto* a = cell_as<array_cell>(t);
  auto i = static_cast<uint32_t>(n);
  auto* elements = block_as<uint32_t>(a->elements);
  if (i < a->count) {
    value_ptr = {place_type::array_element, i, a->elements, nullptr, t, 0};
    return elements[i];
  }
  if (!value_ptr_creating) raise_eval_error(2032, "インデックス不正");
  if (i == a->count && a->count + 1 < a->capacity) {
    elements[a->count++] = h_undefined;
    value_ptr = {place_type::array_element, i, a->elements, nullptr, t, 0};
    return h_undefined;
  }
  return array_to_assoc(t, n, noted);
}

value_handle assoc_integer_member(value_handle t, int32_t n) {
  if (n >= integer_key_limit) raise_eval_error(2032, "インデックス不正");
  uint32_t key = integer_key(n);
  int32_t i = pairs_find(pair_cell(t), key);
  if (i >= 0) {
    value_pair* pairs = pairs_of(t).pairs;
    set_pair_place(t, pairs, static_cast<uint32_t>(i));
    return pairs[i].value;
  }
  if (!value_ptr_creating) raise_eval_error(2032, "インデックス不正");
  return member_of(t, key, false);
}

value_handle index_read(value_handle t, value_handle index, const value_ptr_record& noted) {
  value_kind ik = kind_of(index);
  value_kind tk = kind_of(t);
  if (ik == value_kind::string || ik == value_kind::name) {
    if (tk != value_kind::hash && tk != value_kind::assoc)
      raise_eval_error(2023, "オペランド不正[index]");
    uint32_t key;
    bool known = key_of(index, &key);
    value_discard(index);
    return member_of(t, key, known);
  }
  if (ik != value_kind::integer) raise_eval_error(2032, "インデックス不正");
  int32_t n = integer_value(index);
  value_discard(index);
  if (n < 0) raise_eval_error(2025, "インデックス不正");
  switch (tk) {
    case value_kind::string:
      return string_char(t, n);
    case value_kind::assoc:
      return assoc_integer_member(t, n);
    case value_kind::array:
      return array_element(t, n, noted);
    default:
      raise_eval_error(2030, "オペランド不正[index]");
  }
}

// ---- member reads ----

value_handle length_of(value_handle t) {
  switch (kind_of(t)) {
    case value_kind::name:
      return integer_create(static_cast<int32_t>(atom_text_length(t & handle_mask)));
    case value_kind::string:
      return integer_create(static_cast<int32_t>(cell_as<string_cell>(t)->length));
    case value_kind::array:
      return integer_create(static_cast<int32_t>(cell_as<array_cell>(t)->count));
    case value_kind::assoc:
      return integer_create(static_cast<int32_t>(cell_as<assoc_cell>(t)->count));
    case value_kind::hash:
      return integer_create(cell_as<hash_cell>(t)->count);
    default:
      return h_undefined;
  }
}

value_handle error_member(value_handle t, uint32_t name) {
  uint32_t length;
  if (name == atom_name) {
    const char* code = error_code_of(t, &length);
    return string_create(code, length);
  }
  if (name == atom_message) {
    const char* message = error_message_of(t, &length);
    return string_create(message, length);
  }
  raise_eval_error(2035, "ステートメント不正(key/method)");
}

value_handle property_read(value_handle t, uint32_t name) {
  value_kind tk = kind_of(t);
  if (tk == value_kind::error) {
    place_clear();
    return error_member(t, name);
  }
  if (name == atom_length) {
    place_clear();
    return length_of(t);
  }
  if (tk == value_kind::hash) return member_of(t, name, true);
  if (tk == value_kind::regexp) {
    place_clear();
    value_handle r = g_builtin_hooks.regexp_property(t, atom_text(name));
    if (value_ptr.type == place_type::regexp_last_index) value_ptr.container = t;
    return r;
  }
  raise_eval_error(2035, "ステートメント不正(key/method)");
}

// Holds the target of an element or member read while the read runs. When
// nothing else holds the target afterwards (it was a temporary, or its
// holder dropped it meanwhile), it is freed and the result survives it as a
// temporary; a place inside it is forgotten.
class target_hold {
 public:
  explicit target_hold(value_handle t) : target_(value_retain(t)) {}
  ~target_hold() {
    if (target_ != h_undefined) value_release(target_);
  }
  target_hold(const target_hold&) = delete;
  target_hold& operator=(const target_hold&) = delete;

  value_handle target() const { return target_; }
  value_handle* target_word() { return &target_; }

  value_handle finish(value_handle result) {
    value_handle t = target_;
    target_ = h_undefined;
    if (value_count(t) != 1) {
      value_unretain(t);
      return result;
    }
    if (is_container_place(value_ptr.type) && value_ptr.container == t) place_clear();
    value_retain(result);
    value_release(t);
    value_unretain(result);
    return result;
  }

 private:
  value_handle target_;
};

// The index of an element read. Code it runs may turn an Array target into
// an associative array where the target was read from; the read then goes
// to the new value.
value_handle index_value(value_handle operand, const value_ptr_record& noted, target_hold& hold) {
  if (!may_give_temporary(operand) || kind_of(hold.target()) != value_kind::array) return eval_value(operand);
  container_watch watch(noted, hold.target_word(), nullptr);
  return eval_value(operand);
}

// ---- store operators ----

// Whether a left side names a place: a variable, an element, a member, or a
// group whose last expression is one.
bool is_store_target(value_handle h) {
  for (;;) {
    switch (kind_of(h)) {
      case value_kind::name:
        return (h & handle_mask) > h_nan;
      case value_kind::op_node: {
        auto* node = cell_as<op_node>(h);
        if (node->opcode == op_index || node->opcode == op_property) return true;
        uint32_t n = node_operand_count(node);
        if (node->opcode != op_comma || n == 0) return false;
        h = node_operand(node, n - 1);
        break;
      }
      default:
        return false;
    }
  }
}

// Reads a left side for a store with the creating flag set; the place read
// is left in value_ptr.
value_handle read_target(value_handle target) {
  place_clear();
  creating_scope creating;
  return eval_value(target);
}

// The place a store writes through after its left side was read: none when
// the left side names no place; a constant variable raises const_code.
place_type store_place(value_handle target, uint32_t const_code, const char* message) {
  if (!is_store_target(target)) return place_type::none;
  if (value_ptr_const) raise_eval_error(const_code, "%s", message);
  return value_ptr.type;
}

// Whether a left side is a variable's name: reading it runs no code, and
// its place is the variable's slot.
bool is_variable_name(value_handle target) {
  return kind_of(target) == value_kind::name && (target & handle_mask) > h_nan;
}

// The value of a variable named as a left side, its slot left in value_ptr;
// a constant raises const_code. The same as read_target and store_place.
value_handle read_variable(value_handle name, uint32_t const_code, const char* message) {
  value_handle v = var_lookup(name);
  if (value_ptr_const) raise_eval_error(const_code, "%s", message);
  return v;
}

}  // namespace

void container_watch::start(const value_ptr_record& holder, value_handle* container, value_ptr_record* place) {
  if (holder.type == place_type::none) return;
  holder_ = holder;
  container_ = container;
  place_ = place;
  next_ = watches;
  if (watches != nullptr) watches->prev_ = this;
  watches = this;
}

void container_watch::stop() {
  if (container_ == nullptr) return;
  if (prev_ != nullptr)
    prev_->next_ = next_;
  else
    watches = next_;
  if (next_ != nullptr) next_->prev_ = prev_;
  container_ = nullptr;
  prev_ = next_ = nullptr;
}

void container_watch::array_converted(value_handle t, const value_ptr_record& holder, value_handle h) {
  for (container_watch* w = watches; w != nullptr; w = w->next_) w->follow(t, holder, h);
}

void container_watch::follow(value_handle t, const value_ptr_record& holder, value_handle h) {
  // A holder inside the Array is now a pair of the new value.
  if (holder_.type == place_type::array_element && holder_.container == t) element_to_pair(holder_, h);
  if (*container_ != t || !same_place(holder_, holder)) return;
  *container_ = value_retain(h);
  value_release(t);
  if (place_ != nullptr && place_->type == place_type::array_element) element_to_pair(*place_, h);
}

kept_place::kept_place() : place_(value_ptr) {
  if (is_slot_place(place_.type)) name_word_ = place_slot(place_)->name_word;
  if (is_container_place(place_.type)) value_retain(place_.container);
  if (place_.type == place_type::array_element && last_element_source.array == place_.container)
    watch_.start(last_element_source.holder, &place_.container, &place_);
}

kept_place::~kept_place() {
  if (is_container_place(place_.type)) value_release(place_.container);
}

bool kept_place::store(value_handle v) {
  if (is_slot_place(place_.type)) {
    if (place_resolve(place_) == nullptr || place_slot(place_)->name_word != name_word_) return false;
    return place_store(place_, v);
  }
  if (place_.type != place_type::regexp_last_index && place_resolve(place_) == nullptr) return false;
  watch_.stop();
  value_retain(v);
  place_store(place_, v);
  value_release(place_.container);
  place_.type = place_type::none;
  value_unretain(v);
  return true;
}

bool kept_place::holds(value_handle v) {
  if (place_.type == place_type::regexp_last_index) return false;
  value_handle* word = place_resolve(place_);
  if (word == nullptr || *word != v) return false;
  return !is_slot_place(place_.type) || place_slot(place_)->name_word == name_word_;
}

namespace {

bool is_number_or_string(value_kind k) {
  return k == value_kind::integer || k == value_kind::float_ || k == value_kind::string;
}

// Appends the text of a string or number to the string s itself.
void append_piece(value_handle s, value_handle piece) {
  char scratch[float_text_size];
  uint32_t length;
  const char* text = scratch;
  switch (kind_of(piece)) {
    case value_kind::integer:
      length = integer_text(integer_value(piece), scratch);
      break;
    case value_kind::float_:
      length = float_text(float_value(piece), scratch);
      break;
    default:
      text = string_text(piece, &length);
  }
  string_append(s, text, length);
}

// Whether s += piece may append to the string left itself: the place still
// holds it and nothing else does (the other count is the caller's hold), so
// no one can see it change.
bool appends_in_place(value_handle left, value_handle piece, kept_place& place) {
  return kind_of(left) == value_kind::string && is_number_or_string(kind_of(piece)) &&
         cell_as<string_cell>(left)->flags == 0 && value_count(left) == 2 && place.holds(left);
}

struct step_codes {
  uint32_t const_code;
  uint32_t place_code;
  const char* message;
  int32_t delta;
};

constexpr step_codes post_increment_codes = {2200, 2205, "オペレーション不正(++)", 1};
constexpr step_codes post_decrement_codes = {2220, 2225, "オペレーション不正(--)", -1};
constexpr step_codes pre_increment_codes = {2210, 2215, "オペレーション不正(++)", 1};
constexpr step_codes pre_decrement_codes = {2230, 2235, "オペレーション不正(--)", -1};

// A variable slot holding `old` gets a new value; the old one is released,
// or, with keep_old, handed back uncounted by the slot (a temporary when the
// slot was its only holder).
void slot_replace(var_slot* slot, value_handle old, value_handle fresh, bool keep_old) {
  slot->value = value_retain(fresh);
  if (keep_old)
    value_unretain(old);
  else
    value_release(old);
}

// A right side of += that runs no code when evaluated: a name or a number,
// exactly the operands that give no temporary.
bool runs_no_code(value_handle operand) { return !may_give_temporary(operand); }

// x += y on a variable holding a number, y running no code: nothing can
// move the slot between the read and the store. A value the slot alone
// holds takes the sum in its own cell when it can.
value_handle add_to_number_slot(value_handle left, value_handle operand) {
  value_ptr_record place = value_ptr;
  value_handle right = eval_value(operand);
  if (!is_number_or_string(kind_of(right))) raise_eval_error(2255, "オペレーション(+=)のデータ型不正");
  if (value_count(left) == 1 && add_in_place(left, right)) return left;
  value_handle fresh = add_values(left, right);
  slot_replace(place_slot(place), left, fresh, false);
  return fresh;
}

// The end of step_value for an element or member: the place is kept while
// the new value is made. Out of line, so that the variable path needs no
// room for it.
[[gnu::noinline]] value_handle step_element(value_handle old, const step_codes& codes, bool postfix) {
  kept_place place;
  value_hold hold(old);
  value_handle fresh;
  if (kind_of(old) == value_kind::integer)
    fresh = integer_create(static_cast<int32_t>(static_cast<uint32_t>(integer_value(old)) +
                                                static_cast<uint32_t>(codes.delta)));
  else
    fresh = float_create(float_value(old) + codes.delta);
  if (!place.store(fresh)) {
    value_discard(fresh);
    raise_eval_error(codes.place_code, "%s", codes.message);
  }
  if (!postfix) return fresh;
  hold.give_back();
  return old;
}

// x++, x--, ++x, --x once the operand `old` was read from a place of `type`:
// the place gets the operand +- 1; postfix gives the old value back (as a
// temporary when the place was its only holder), prefix the new one. When
// the value is unused (x++ as a statement of its own), or the new one is
// given back, a variable's value that the slot alone holds is stepped in its
// own cell.
value_handle step_read(value_handle old, place_type type, const step_codes& codes, bool postfix, bool used) {
  value_kind k = kind_of(old);
  if ((k != value_kind::integer && k != value_kind::float_) || type == place_type::none)
    raise_eval_error(codes.place_code, "%s", codes.message);
  if (is_slot_place(type)) {
    if ((!postfix || !used) && value_count(old) == 1 && step_in_place(old, codes.delta)) return old;
    value_handle fresh = k == value_kind::integer
                             ? integer_create(static_cast<int32_t>(static_cast<uint32_t>(integer_value(old)) +
                                                                   static_cast<uint32_t>(codes.delta)))
                             : float_create(float_value(old) + codes.delta);
    slot_replace(place_slot(value_ptr), old, fresh, postfix);
    return postfix ? old : fresh;
  }
  return step_element(old, codes, postfix);
}

// x++, x--, ++x, --x: reads the operand (without creating what it misses)
// and steps it.
value_handle step_value(op_node* node, const step_codes& codes, bool postfix, bool used = true) {
  value_handle target = node_operand(node, 0);
  if (is_variable_name(target)) {
    value_handle old = read_variable(target, codes.const_code, codes.message);
    return step_read(old, value_ptr.type, codes, postfix, used);
  }
  place_clear();
  value_handle old = eval_value(target);
  place_type type = store_place(target, codes.const_code, codes.message);
  return step_read(old, type, codes, postfix, used);
}

// Whether the right side of `target = source` is target + one operand.
bool is_self_append(value_handle target, value_handle source) {
#ifdef ZOLK_DEBUGGER
  if (dbg_dispatch != nullptr) return false;  // every node goes through the debugger
#endif
  if (kind_of(target) != value_kind::name || kind_of(source) != value_kind::op_node) return false;
  auto* add = cell_as<op_node>(source);
  return add->opcode == op_add && add->count == 2 && add->operand1 == target;
}

// The value of s + x in s = s + x, evaluated as op_add does; when s holds a
// string nothing else holds, x is appended to that string itself, which is
// then the value.
value_handle self_append(value_handle target, op_node* add) {
  g_errors.module_index = add->step & 0x7F;
  g_errors.position = add->position & 0x7FFFFFFF;
  place_clear();
  value_handle left = eval_value(target);
  bool slot = is_slot_place(value_ptr.type) && !value_ptr_const;
  kept_place place;
  value_hold hold(left);
  value_handle right = eval_value(add->operand2);
  if (slot && appends_in_place(left, right, place)) {
    append_piece(left, right);
    value_discard(right);
    hold.give_back();
    return left;
  }
  hold.give_back();
  value_handle sum = add_values(left, right);
  value_discard(left);
  if (right != left) value_discard(right);
  return sum;
}

// The rest of x += y: the place is kept and the left value held while y is
// evaluated. Out of line, so that the number path above needs no room for it.
[[gnu::noinline]] value_handle add_to_place(value_handle left, value_handle operand) {
  kept_place place;
  value_hold hold(left);
  value_handle right = eval_value(operand);
  if (!is_number_or_string(kind_of(left)) || !is_number_or_string(kind_of(right))) {
    value_discard(right);
    raise_eval_error(2255, "オペレーション(+=)のデータ型不正");
  }
  if (appends_in_place(left, right, place)) {
    append_piece(left, right);
    value_discard(right);
    hold.give_back();
    return left;
  }
  value_handle fresh = add_values(left, right);
  value_discard(right);
  if (!place.store(fresh)) {
    value_discard(fresh);
    raise_eval_error(2250, "オペレーション不正(+=)");
  }
  return fresh;
}

// x = v for a variable x: its read runs no code that could drop v, so v
// needs no hold; a temporary v is freed when the variable is a constant.
value_handle assign_variable(value_handle name, value_handle v) {
  var_lookup(name);
  if (value_ptr_const) {
    value_discard(v);
    raise_eval_error(2320, "オペレーション不正");
  }
  slot_replace(place_slot(value_ptr), place_slot(value_ptr)->value, v, false);
  return v;
}

}  // namespace

value_handle* place_resolve(const value_ptr_record& p) {
  switch (p.type) {
    case place_type::local_slot:
      if (p.index == 0 || p.index > local_stack.top) return nullptr;
      return &local_stack.slots[p.index].value;
    case place_type::global_slot:
      if (static_cast<int32_t>(p.index) > variable_table.last) return nullptr;
      return &variable_table.slots[p.index].value;
    case place_type::array_element: {
      auto* a = cell_as<array_cell>(p.container);
      if (p.index >= a->count) return nullptr;
      return &block_as<uint32_t>(a->elements)[p.index];
    }
    case place_type::pair: {
      pair_view v = pairs_of(p.container);
      uint32_t i = p.index;
      if (i >= v.count || (v.pairs[i].key & handle_mask) != (p.key & handle_mask)) {
        int32_t found = pairs_find(pair_cell(p.container), p.key);
        if (found < 0) return nullptr;
        i = static_cast<uint32_t>(found);
      }
      return &v.pairs[i].value;
    }
    default:
      return nullptr;
  }
}

bool place_store(const value_ptr_record& place, value_handle value) {
  switch (place.type) {
    case place_type::array_element:
    case place_type::local_slot:
    case place_type::global_slot:
    case place_type::pair: {
      value_handle* word = place_resolve(place);
      if (word == nullptr) return false;
      value_retain(value);
      value_handle old = *word;
      *word = value;
      value_release(old);
      return true;
    }
    case place_type::regexp_last_index: {
      // lastIndex is a position: only integers are taken.
      if (kind_of(value) != value_kind::integer) raise_eval_error(2320, "オペレーション不正");
      int32_t position = integer_value(value);
      std::memcpy(static_cast<char*>(place.address) + offsetof(regexp_block, last_index), &position, 4);
      return true;
    }
    default:
      raise_eval_error(2000, "value_ptrのタイプ不正");
  }
}

value_handle eval_keeping_node(value_handle kept, value_handle operand_node) {
  if (value_count(kept) == 0) return eval_value(operand_node);  // a temporary no code can reach
  value_hold hold(kept);
  value_handle v = eval_value(operand_node);
  hold.give_back();
  return v;
}

value_handle post_step_unused(op_node* node) {
  const step_codes& codes = node->opcode == op_post_increment ? post_increment_codes : post_decrement_codes;
  value_handle target = node_operand(node, 0);
  if (!is_variable_name(target)) return step_value(node, codes, true, false);
  value_handle old = read_variable(target, codes.const_code, codes.message);
  if (value_count(old) == 1 && step_in_place(old, codes.delta)) return old;
  return step_read(old, value_ptr.type, codes, true, false);
}

value_handle hash_member(value_handle h, value_handle key) {
  if (kind_of(h) != value_kind::hash) raise_eval_error(2020, "オペランド不正(非HASH)");
  uint32_t atom;
  bool known = key_of(key, &atom);
  return member_of(h, atom, known);
}

value_handle int_compound_assign(op_node* node, int_operation_fn operation) {
  value_handle right = eval_value(node_operand(node, 1));
  if (kind_of(right) != value_kind::integer) raise_eval_error(2285, "オペランド不正(非整数)");
  int32_t b = integer_value(right);
  value_discard(right);
  value_handle target = node_operand(node, 0);
  value_handle left = read_target(target);
  place_type type = store_place(target, 2290, "オペレーション不正");
  if (kind_of(left) != value_kind::integer) raise_eval_error(2295, "オペランド不正(非整数)");
  int32_t a = integer_value(left);
  value_discard(left);
  if (type == place_type::none) raise_eval_error(2300, "オペレーション不正");
  value_handle fresh = integer_create(operation(a, b));
  place_store(value_ptr, fresh);
  return fresh;
}

value_handle arith_compound_assign(op_node* node, num_operation_fn operation) {
  int32_t floats = 0;
  value_handle right = eval_value(node_operand(node, 1));
  double b = value_to_double(right, &floats);
  value_discard(right);
  value_handle target = node_operand(node, 0);
  value_handle left = read_target(target);
  place_type type = store_place(target, 2315, "オペレーション不正");
  double a = value_to_double(left, &floats);
  value_discard(left);
  double r = operation(a, b);
  if (type == place_type::none) raise_eval_error(2317, "オペレーション不正");
  value_handle fresh = floats ? float_create(r) : integer_create(double_to_int32(r));
  place_store(value_ptr, fresh);
  return fresh;
}

namespace ops {

value_handle op_index(op_node* node) {
  place_clear();
  value_handle t = eval_value(node_operand(node, 0));
  value_ptr_record noted = value_ptr;
  target_hold hold(t);
  value_handle index = index_value(node_operand(node, 1), noted, hold);
  t = hold.target();
  value_handle r = index_read(t, index, noted);
  if (value_ptr.type == place_type::array_element) last_element_source = {noted, t};
  value_ptr_const = 0;
  return hold.finish(r);
}

value_handle op_property(op_node* node) {
  place_clear();
  value_handle t = eval_value(node_operand(node, 0));
  target_hold hold(t);
  value_handle r = property_read(t, node_operand(node, 1) & handle_mask);
  value_ptr_const = 0;
  return hold.finish(r);
}

value_handle op_assign(op_node* node) {
  value_handle target = node_operand(node, 0);
  value_handle source = node_operand(node, 1);
  value_handle v = is_self_append(target, source) ? self_append(target, cell_as<op_node>(source))
                                                  : eval_value(source);
  if (is_variable_name(target)) return assign_variable(target, v);
  value_hold hold(v);  // the target's evaluation must not free it
  value_discard(read_target(target));
  if (store_place(target, 2320, "オペレーション不正") != place_type::none) place_store(value_ptr, v);
  hold.give_back();
  return v;
}

value_handle op_add_assign(op_node* node) {
  value_handle target = node_operand(node, 0);
  value_handle left;
  if (is_variable_name(target)) {
    left = read_variable(target, 2245, "オペレーション不正(+=)");
  } else {
    left = read_target(target);
    if (store_place(target, 2245, "オペレーション不正(+=)") == place_type::none)
      raise_eval_error(2250, "オペレーション不正(+=)");
  }
  value_kind lk = kind_of(left);
  if ((lk == value_kind::integer || lk == value_kind::float_) && is_slot_place(value_ptr.type) &&
      runs_no_code(node_operand(node, 1)))
    return add_to_number_slot(left, node_operand(node, 1));
  return add_to_place(left, node_operand(node, 1));
}

value_handle op_sub_assign(op_node* node) { return arith_compound_assign(node, num_sub); }
value_handle op_mul_assign(op_node* node) { return arith_compound_assign(node, num_mul); }
value_handle op_div_assign(op_node* node) { return arith_compound_assign(node, num_div); }
value_handle op_mod_assign(op_node* node) { return arith_compound_assign(node, num_mod); }
value_handle op_bitand_assign(op_node* node) { return int_compound_assign(node, int_and); }
value_handle op_bitor_assign(op_node* node) { return int_compound_assign(node, int_or); }
value_handle op_bitxor_assign(op_node* node) { return int_compound_assign(node, int_xor); }

value_handle op_post_increment(op_node* node) { return step_value(node, post_increment_codes, true); }
value_handle op_post_decrement(op_node* node) { return step_value(node, post_decrement_codes, true); }
value_handle op_pre_increment(op_node* node) { return step_value(node, pre_increment_codes, false); }
value_handle op_pre_decrement(op_node* node) { return step_value(node, pre_decrement_codes, false); }

}  // namespace ops

}  // namespace zolk

// The value_ptr: where the last variable, element or member read came from,
// so that every store operator can write through it; the member and element
// readers and the store operators.
//
// Every read of a variable (var_lookup), element or member overwrites it; a
// store operator resets it, evaluates its left side as a read and writes
// through the place recorded. Type none means the last value read is no
// storable place.
//
// Element and member places also name their container (the Array,
// associative array, Hash or RegExp) and the key, so that a place kept while
// other code runs (+=, ++, --) can be found again in the container's current
// storage, or refused when it is gone.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"
#include "engine/value_store.h"

namespace zolk {

enum class place_type : uint8_t {
  none = 0,
  array_element = 3,      // index in the element block `owner`
  regexp_last_index = 5,  // `address` is the regexp block
  local_slot = 10,        // index in local_stack
  global_slot = 11,       // index in variable_table
  pair = 21,              // pair `index` of the pair block at `address`
};

struct value_ptr_record {
  place_type type;
  uint32_t index;
  block_handle owner;
  void* address;
  value_handle container;  // types 3, 5, 21: the value that holds the place
  uint32_t key;            // type 21: the pair's key
};
extern value_ptr_record value_ptr;

// Bit 31 of the name word of the last variable slot read; element and member
// reads set it back to 0.
extern uint16_t value_ptr_const;
// 1 while an assignment evaluates its left side: reads create what they miss.
extern uint32_t value_ptr_creating;

// Sets the creating flag while a left side (or a member that must be made)
// is read and puts back what it was, also when the read raises.
class creating_scope {
 public:
  creating_scope() : saved_(value_ptr_creating) { value_ptr_creating = 1; }
  ~creating_scope() { value_ptr_creating = saved_; }
  creating_scope(const creating_scope&) = delete;
  creating_scope& operator=(const creating_scope&) = delete;

 private:
  uint32_t saved_;
};

// Forgets the last place read (type none, const flag 0). A script call
// calls it when it returns, so that `g() = 5` cannot write through a place
// read inside g.
inline void place_clear() {
  value_ptr.type = place_type::none;
  value_ptr_const = 0;
}

// The value word of a place in its container's current storage, or nullptr
// when the place is gone (slot popped or renamed, element or pair removed).
// Not for type 5.
value_handle* place_resolve(const value_ptr_record& place);

// A container read from a place (its holder) and held while other code
// runs. When that code turns the Array at the holder into an associative
// array, the watch moves to the new value: the container word then names
// it, and an element place in the Array becomes the pair of the same index.
class container_watch {
 public:
  container_watch() = default;
  // Watches *container, read from holder; place, when given, lies in it.
  // Nothing is watched when the holder is no place.
  container_watch(const value_ptr_record& holder, value_handle* container, value_ptr_record* place) {
    start(holder, container, place);
  }
  ~container_watch() { stop(); }
  container_watch(const container_watch&) = delete;
  container_watch& operator=(const container_watch&) = delete;

  void start(const value_ptr_record& holder, value_handle* container, value_ptr_record* place);
  void stop();
  // Called when the Array t read from `holder` was replaced there by the
  // associative array h holding its elements.
  static void array_converted(value_handle t, const value_ptr_record& holder, value_handle h);

 private:
  void follow(value_handle t, const value_ptr_record& holder, value_handle h);

  value_ptr_record holder_ = {};
  value_handle* container_ = nullptr;
  value_ptr_record* place_ = nullptr;
  container_watch* prev_ = nullptr;
  container_watch* next_ = nullptr;
};

// A place kept while other code runs (value_ptr as it is when made): its
// container is held and a slot's name word remembered, so that the store
// finds the place again in the container's current storage, or refuses it
// when it is gone. An element place follows its Array when the Array is
// turned into an associative array where it was read from.
class kept_place {
 public:
  kept_place();
  ~kept_place();
  kept_place(const kept_place&) = delete;
  kept_place& operator=(const kept_place&) = delete;

  // Stores the new value; false when the place is gone. The value survives
  // the release of the container as a temporary when nothing else holds it.
  bool store(value_handle v);
  // Whether the place still holds v (a slot still under the same name).
  bool holds(value_handle v);

 private:
  value_ptr_record place_;
  uint32_t name_word_ = 0;
  container_watch watch_;
};

// Evaluates an operation node that is an operand of an operator while
// `kept`, an operand before it, stays alive and unchanged: the node may run
// code (an assignment, a call) that drops the value kept or appends to it in
// place. eval_keeping (engine/evaluator.h) sends other operands straight on.
value_handle eval_keeping_node(value_handle kept, value_handle operand_node);

// Stores through a place: the new value is retained and stored, then the old
// one released; type 5 sets the RegExp's lastIndex. False when the place is
// gone; 2000 for a place of type none or an unknown type.
bool place_store(const value_ptr_record& place, value_handle value);

// The member of a Hash under a string or name key (creating it while
// value_ptr_creating is set); fills value_ptr. 2020 when h is no Hash.
value_handle hash_member(value_handle h, value_handle key);

// Largest number of members of a Hash (its count is 16 bits wide).
constexpr uint32_t hash_member_limit = 65525;

// The common bodies of &=, |=, ^= and of -=, *=, /=, %=.
using int_operation_fn = int32_t (*)(int32_t, int32_t);
using num_operation_fn = double (*)(double, double);
value_handle int_compound_assign(op_node* node, int_operation_fn operation);
value_handle arith_compound_assign(op_node* node, num_operation_fn operation);

// x++ or x-- (op_post_increment, op_post_decrement) as a statement of its
// own, its value unused: the same store and errors, the old value not kept
// (the result is only to be discarded).
value_handle post_step_unused(op_node* node);

namespace ops {
value_handle op_index(op_node* node);             // a[i]
value_handle op_property(op_node* node);          // a.name
value_handle op_assign(op_node* node);            // =
value_handle op_add_assign(op_node* node);        // +=
value_handle op_sub_assign(op_node* node);        // -=
value_handle op_mul_assign(op_node* node);        // *=
value_handle op_div_assign(op_node* node);        // /=
value_handle op_mod_assign(op_node* node);        // %=
value_handle op_bitand_assign(op_node* node);     // &=
value_handle op_bitor_assign(op_node* node);      // |=
value_handle op_bitxor_assign(op_node* node);     // ^=
value_handle op_post_increment(op_node* node);    // x++
value_handle op_post_decrement(op_node* node);    // x--
value_handle op_pre_increment(op_node* node);     // ++x
value_handle op_pre_decrement(op_node* node);     // --x
}  // namespace ops

}  // namespace zolk

// Storage shared by the Array and associative-array methods.
#include "builtins/array_storage.h"

#include <cstring>

#include "engine/api.h"

namespace zolk {

namespace {

// Blocks are allocated with a signed 32-bit byte count.
constexpr uint64_t block_byte_limit = 0x7FFFFFFF;
// Strings hold at most this many bytes.
constexpr uint64_t text_limit = 0x7FFFFF00;
// Room kept free before a container's text is appended, so that the text
// routine rarely has to grow the buffer itself.
constexpr uint32_t container_text_room = 256;

// Moves `used` items of `width` bytes to a new block for at least `wanted`
// items, twice the old room when that is more, and frees the old block.
block_handle regrow(block_handle old, uint32_t used, uint64_t room, uint64_t wanted,
                    uint32_t width) {
  // Doubling keeps repeated appends cheap: with room 100, wanted 120 gives 200, while wanted 300
  // gives just 300.
  uint64_t fresh = room * 2 > wanted ? room * 2 : wanted;
  // The clamp can only cut the doubling, since reserve_items has already refused a wanted above
  // this same limit; fresh is therefore still at least wanted.
  if (fresh > block_byte_limit / width) fresh = block_byte_limit / width;
  void* p;
  block_handle b = block_alloc(static_cast<int32_t>(fresh * width), &p);
  // The handles move as raw bytes with their references, so nothing is retained or released here.
  // An empty list skips the copy, and its old block is not looked up.
  if (used != 0) std::memcpy(p, block_ptr(old), static_cast<size_t>(used) * width);
  block_free(old);
  return b;
}

// Two sizes are in play: the capacity field, which moves to exactly container_room(needed), and
// the block's real room, which may be larger. A new block is made only when the second is too
// small.
void reserve_items(block_handle* block, uint32_t* capacity, uint32_t used, uint64_t needed,
                   uint32_t width) {
  if (needed <= *capacity) return;
  uint64_t wanted = container_room(needed);
  // Checked before anything is changed, so a refused size leaves the block and capacity as they
  // were.
  if (wanted > block_byte_limit / width) raise_out_of_memory();
  uint64_t room = block_room(*block) / width;
  if (room < *capacity) room = *capacity;  // an arena block: exactly its capacity
  if (wanted > room) *block = regrow(*block, used, room, wanted, width);
  *capacity = static_cast<uint32_t>(wanted);
}

// A block of `capacity` items holding a copy of the first `used` of source.
block_handle items_copy(block_handle source, uint32_t used, uint32_t capacity, uint32_t width) {
  void* p;
  // The product is formed in 64 bits; callers pass the capacity of an existing block, which must
  // keep within the signed byte count. Only bytes are copied, so the caller must retain the
  // handles.
  block_handle b = block_alloc(static_cast<int32_t>(uint64_t{capacity} * width), &p);
  if (used != 0) std::memcpy(p, block_ptr(source), static_cast<size_t>(used) * width);
  return b;
}

// With count 5, p = -2 gives 3, p = -9 gives 0 and p = 7 gives 5. The result may equal count, so
// it is a boundary, not necessarily a readable index. The 64-bit p lets the sum go below zero
// without wrapping.
uint32_t array_normalise(int64_t p, uint32_t count) {
  if (p < 0) {
    p += count;
    return p < 0 ? 0 : static_cast<uint32_t>(p);
  }
  return p >= count ? count : static_cast<uint32_t>(p);
}

}  // namespace

void array_reserve(array_cell* a, uint32_t needed) {
  // The 4 is the byte width of one element handle; it has to match the width array_copy_element
  // uses for the same block.
  reserve_items(&a->elements, &a->capacity, a->count, needed, 4);
}

void assoc_reserve(assoc_cell* a, uint32_t needed) {
  reserve_items(&a->pairs, &a->capacity, a->count, needed, 8);
}

value_handle array_copy_element(value_handle v) {
  switch (kind_of(v)) {
    case value_kind::array: {
      value_handle h;
      auto* copy = reinterpret_cast<array_cell*>(cell_alloc(value_kind::array, &h, 1));
      // The source is looked up only after cell_alloc has returned, so its pointer does not have
      // to survive an allocation.
      const auto* source = cell_as<array_cell>(v);
      copy->count = source->count;
      copy->capacity = source->capacity;
      copy->elements = items_copy(source->elements, source->count, source->capacity, 4);
      const uint32_t* elements = array_elements(copy);
      // The byte copy duplicated the handles without counting them. Without this loop, releasing
      // either container would drop references the other still relies on.
      for (uint32_t i = 0; i < copy->count; i++) value_retain(elements[i]);
      return h;
    }
    case value_kind::assoc: {
      value_handle h;
      auto* copy = reinterpret_cast<assoc_cell*>(cell_alloc(value_kind::assoc, &h, 1));
      const auto* source = cell_as<assoc_cell>(v);
      copy->count = source->count;
      copy->capacity = source->capacity;
      copy->pairs = items_copy(source->pairs, source->count, source->capacity, 8);
      const value_pair* pairs = assoc_pairs(copy);
      // Only the value half of a pair is retained; the rest of the pair is copied as it is.
      for (uint32_t i = 0; i < copy->count; i++) value_retain(pairs[i].value);
      return h;
    }
    case value_kind::hash: {
      value_handle h;
      auto* copy = reinterpret_cast<hash_cell*>(cell_alloc(value_kind::hash, &h, 1));
      const auto* source = cell_as<hash_cell>(v);
      copy->count = source->count;
      copy->capacity = source->capacity;
      // A Hash carries its class along, which the other two containers do not have.
      copy->class_atom = source->class_atom;
      copy->pairs = items_copy(source->pairs, source->count, source->capacity, 8);
      const auto* pairs = block_as<value_pair>(copy->pairs);
      for (uint32_t i = 0; i < copy->count; i++) value_retain(pairs[i].value);
      return h;
    }
    default:
      return value_retain(v);
  }
}

uint32_t array_position(value_handle p, uint32_t count) {
  // A Float is refused even when it is whole: 2.0 raises 2500.
  if (kind_of(p) != value_kind::integer) raise_eval_error(2500, "引数が整数ではありません");
  return array_normalise(integer_value(p), count);
}

// ---- array_text ---------------------------------------------------------------

array_text::array_text() : data_(local_), length_(0), capacity_(local_size), heap_(0) {}

array_text::~array_text() {
  if (heap_) heap_free(data_);
}

void array_text::reserve(uint32_t n) {
  // The extra 1 keeps a spare byte beyond the text. At length 12000, adding 300 needs 12301, above
  // 12288, so the buffer becomes 24576; adding 20000 needs 32001, more than double, and gets
  // exactly that.
  uint64_t needed = uint64_t{length_} + n + 1;
  if (needed <= capacity_) return;
  if (needed > text_limit) raise_out_of_memory();
  uint64_t fresh = uint64_t{capacity_} * 2;
  if (fresh < needed) fresh = needed;
  if (fresh > text_limit) fresh = text_limit;
  auto* data = static_cast<char*>(heap_alloc(static_cast<size_t>(fresh)));
  std::memcpy(data, data_, length_);
  // On the first growth data_ is still local_, which must not be freed; heap_ tells the two apart.
  if (heap_) heap_free(data_);
  data_ = data;
  capacity_ = static_cast<uint32_t>(fresh);
  heap_ = 1;
}

// text must not point into this object's own buffer, because reserve may free that buffer before
// the copy.
void array_text::append(const char* text, uint32_t n) {
  reserve(n);
  std::memcpy(data_ + length_, text, n);
  length_ += n;
}

void array_text::append_value(value_handle v) {
  char digits[float_text_size];
  switch (kind_of(v)) {
    case value_kind::string: {
      uint32_t n;
      const char* text = string_text(v, &n);
      append(text, n);
      return;
    }
    case value_kind::integer:
      append(digits, integer_text(integer_value(v), digits));
      return;
    case value_kind::float_:
      append(digits, float_text(float_value(v), digits));
      return;
    default:
      reserve(container_text_room);
      // The routine gets length, capacity and heap flag by address and may replace the buffer, so
      // data_ must be taken from its result.
      data_ = stringify_append(v, &length_, data_, &capacity_, &heap_, 0);
  }
}

value_handle array_text::make_string() const { return string_create(data_, length_); }

// ---- working lists ------------------------------------------------------------

void* scratch_alloc(uint64_t n, uint64_t size) {
  // Dividing the 2^40-byte ceiling avoids overflow in n * size; a size of 0 counts as 1 to avoid
  // dividing by zero.
  if (n > (uint64_t{1} << 40) / (size == 0 ? 1 : size)) raise_out_of_memory();
  return heap_alloc(static_cast<size_t>(n * size));
}

// n is a firm upper bound: add and adopt do not check for room. Up to 64 handles need no heap
// block.
held_handles::held_handles(uint32_t n)
    : items_(n <= inline_capacity ? inline_ : static_cast<value_handle*>(scratch_alloc(n, 4))),
      count_(0) {}

held_handles::~held_handles() {
  // Goes by the handles actually added, so a list abandoned half filled is released correctly.
  for (uint32_t i = 0; i < count_; i++) value_release(items_[i]);
  if (items_ != inline_) heap_free(items_);
}

}  // namespace zolk

// Array sort: a stable merge sort over element handles, by text forms or by
// a script compare function.
//
// A compare function is script code: it may change or drop the array, give
// inconsistent answers or fail. So the handles are sorted in a working list
// that holds each of them, and the array is written only once the sort is
// complete; a failure leaves the array as it was.
#include "builtins/array_sort.h"

#include <algorithm>
#include <cstring>

#include "builtins/array_storage.h"
#include "engine/api.h"

namespace zolk {

namespace {

constexpr uint32_t text_form_buffer_size = 2048;

// Bottom-up merge sort of items[0..n) using spare[0..n); `after(x, y)` says
// that x goes after y. Every index stays in range whatever `after` answers.
// `ahead(x)` is told of each run's item after its head, so that what `after`
// reads of an item can be fetched at least one comparison before it is needed.
template <typename After, typename Ahead>
void merge_sort(uint32_t* items, uint32_t* spare, uint32_t n, After after, Ahead ahead) {
  uint32_t* from = items;
  uint32_t* to = spare;
  for (uint64_t width = 1; width < n; width *= 2) {
    for (uint64_t low = 0; low < n; low += 2 * width) {
      uint64_t middle = std::min<uint64_t>(low + width, n);
      uint64_t high = std::min<uint64_t>(low + 2 * width, n);
      uint64_t i = low, j = middle, k = low;
      if (i + 1 < middle) ahead(from[i + 1]);
      if (j + 1 < high) ahead(from[j + 1]);
      while (i < middle && j < high) {
        if (after(from[i], from[j])) {
          to[k++] = from[j++];
          if (j + 1 < high) ahead(from[j + 1]);
        } else {
          to[k++] = from[i++];
          if (i + 1 < middle) ahead(from[i + 1]);
        }
      }
      while (i < middle) to[k++] = from[i++];
      while (j < high) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != items) std::memcpy(items, from, n * sizeof(uint32_t));
}

struct text_key {
  uint32_t offset;
  uint32_t length;
};

// The text form of an element, added to texts.
text_key add_text_form(array_text& texts, value_handle v) {
  char buffer[text_form_buffer_size];
  uint32_t capacity = sizeof buffer;
  uint32_t heap = 0;
  uint32_t length = 0;
  char* text = stringify_value(v, &length, buffer, &capacity, &heap);
  struct heap_text {
    char* text;
    uint32_t heap;
    ~heap_text() {
      if (heap) heap_free(text);
    }
  } hold{text, heap};
  text_key key{texts.length(), length};
  texts.append(text, length);
  return key;
}

// No script code runs: each text form is made once, then the handles are
// put in the order of their texts.
void sort_by_text_forms(array_cell* receiver) {
  uint32_t count = receiver->count;
  uint32_t* elements = array_elements(receiver);
  array_text texts;
  scratch_array<text_key> keys(count);
  for (uint32_t i = 0; i < count; i++) keys[i] = add_text_form(texts, elements[i]);
  scratch_array<uint32_t> order(uint64_t{count} * 2);
  uint32_t* spare = order.get() + count;
  for (uint32_t i = 0; i < count; i++) order[i] = i;
  const char* base = texts.data();
  const text_key* k = keys.get();
  merge_sort(order.get(), spare, count, [base, k](uint32_t x, uint32_t y) {
    return array_compare_text_forms(base + k[x].offset, k[x].length, base + k[y].offset,
                                    k[y].length) > 0;
  }, [](uint32_t) {});
  for (uint32_t i = 0; i < count; i++) spare[i] = elements[order[i]];
  std::memcpy(elements, spare, count * sizeof(uint32_t));
}

// Writes the sorted handles over the array's first elements (as many as it
// still has), then releases the ones they replaced.
void store_sorted(array_cell* receiver, uint32_t* sorted, uint32_t n) {
  uint32_t m = std::min(n, receiver->count);
  uint32_t* elements = array_elements(receiver);
  for (uint32_t i = 0; i < m; i++) {
    value_handle old = elements[i];
    elements[i] = value_retain(sorted[i]);
    sorted[i] = old;
  }
  for (uint32_t i = 0; i < m; i++) value_release(sorted[i]);
}

void sort_by_function(value_handle self, array_cell* receiver, value_handle function) {
  value_hold hold(self);
  {
    uint32_t count = receiver->count;
    held_handles held(count);
    const uint32_t* elements = array_elements(receiver);
    for (uint32_t i = 0; i < count; i++) held.add(elements[i]);
    scratch_array<uint32_t> order(uint64_t{count} * 2);
    std::memcpy(order.get(), held.items(), count * sizeof(uint32_t));
    {
      repeated_call comparator(function);
      merge_sort(order.get(), order.get() + count, count, [&comparator](uint32_t x, uint32_t y) {
        return array_call_comparator(comparator, x, y) > 0;
      }, [](uint32_t x) { cell_prefetch(x); });
    }
    store_sorted(receiver, order.get(), count);
  }
  hold.give_back();
}

int32_t comparison_of(value_handle r) {
  switch (kind_of(r)) {
    case value_kind::integer:
      return integer_value(r);
    case value_kind::float_: {
      double d = float_value(r);
      return d > 0 ? 1 : d == 0 ? 0 : -1;
    }
    default:
      return 0;
  }
}

void check_comparator(value_handle f) {
  if (kind_of(f) != value_kind::function) raise_eval_error(2545, "引数不正(非関数)");
  if (cell_as<function_cell>(f)->param_count != 2) raise_eval_error(2550, "引数の個数不正");
}

}  // namespace

int array_compare_text_forms(const char* a, uint32_t a_length, const char* b, uint32_t b_length) {
  int c = std::memcmp(a, b, std::min(a_length, b_length));
  if (c != 0) return c;
  return a_length < b_length ? -1 : a_length > b_length ? 1 : 0;
}

int32_t array_call_comparator(repeated_call& comparator, value_handle a, value_handle b) {
  int32_t difference;
  if (comparator.difference_order(a, b, &difference)) return difference;
  call_arguments args(2, h_undefined);
  args.add(a);
  args.add(b);
  value_handle r = args.finish(comparator.run(args));
  if (r == h_no_value) raise_eval_error(2540, "ソートでの比較結果不正");
  int32_t order = comparison_of(r);
  value_discard(r);
  return order;
}

value_handle array_sort(array_cell* receiver, const value_handle* args, int32_t n) {
  if (n == 1) check_comparator(args[0]);
  value_handle self = get_self_16(receiver);
  if (receiver->count < 2) return self;
  if (n == 1)
    sort_by_function(self, receiver, args[0]);
  else
    sort_by_text_forms(receiver);
  return self;
}

}  // namespace zolk

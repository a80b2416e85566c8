// Values as text, the number and date texts, Integer() and Float(), and value_clone.
#include "engine/stringify.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/arithmetic.h"
#include "engine/builtin_hooks.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/number_text.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// "00" to "99", two characters each.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of m, with a '-' before them when negative; returns the
// length. Writes no NUL.
uint32_t put_decimal(uint64_t m, bool negative, char* out) {
  // 20 places are exactly enough: the largest uint64_t, 18446744073709551615, has 20 digits. The
  // sign goes straight to out and takes no place here.
  char digits[20];
  // The digits are filled in from the end of the array backwards, two for each division: 1234
  // gives "34" in the loop, then "12" below.
  char* p = digits + sizeof digits;
  while (m >= 100) {
    const char* pair = digit_pairs + (m % 100) * 2;
    m /= 100;
    *--p = pair[1];
    *--p = pair[0];
  }
  // m is now 0 to 99. A value of 10 or more takes a last pair; a single digit is written alone so
  // that no leading 0 appears, and this is also how 0 itself becomes "0".
  if (m >= 10) {
    *--p = digit_pairs[m * 2 + 1];
    *--p = digit_pairs[m * 2];
  } else {
    *--p = static_cast<char>('0' + m);
  }
  uint32_t n = 0;
  if (negative) out[n++] = '-';
  auto count = static_cast<uint32_t>(digits + sizeof digits - p);
  std::memcpy(out + n, p, count);
  return n + count;
}

// Whole doubles below 2^64 in magnitude: what "%.10f" and the cut of its
// zeros make of them, the digits and ".0" ("-0.0" for negative zero).
constexpr double whole_text_limit = 18446744073709551616.0;

}  // namespace

uint32_t float_text(double value, char* out) {
  double magnitude = std::fabs(value);
  // NaN and the infinities fail the first test and go to snprintf. The limit also keeps the cast
  // to uint64_t defined.
  if (magnitude < whole_text_limit && std::trunc(magnitude) == magnitude) {
    // signbit, not value < 0, supplies the sign, because -0.0 < 0 is false and its '-' would be
    // lost.
    uint32_t length = put_decimal(static_cast<uint64_t>(magnitude), std::signbit(value), out);
    // The three bytes are '.', '0' and the NUL; the returned length leaves the NUL out.
    std::memcpy(out + length, ".0", 3);
    return length + 2;
  }
  int n = std::snprintf(out, float_text_size, "%.10f", value);
  // snprintf returns the length it wanted to write, so it is held to what the buffer can contain
  // before it is used as an index.
  uint32_t length = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (length >= float_text_size) length = float_text_size - 1;
  while (length >= 2 && out[length - 1] == '0' && out[length - 2] != '.') length--;
  // 2.5 was printed as "2.5000000000" and is now "2.5"; 1e-11 was printed as "0.0000000000" and
  // keeps one zero, "0.0".
  out[length] = '\0';
  return length;
}

uint32_t integer_text(int32_t value, char* out) {
  // The negation is done in unsigned arithmetic because -INT32_MIN does not fit an int32_t; here
  // it gives 2147483648. With the sign and the NUL that is the longest text, 12 bytes.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint32_t length = put_decimal(magnitude, value < 0, out);
  out[length] = '\0';
  return length;
}

// A size of 0 or less returns before anything is written, so out may then have no room at all.
uint32_t date_text(value_handle date, char* out, int32_t size) {
  if (size <= 0) return 0;
  const auto* d = cell_as<date_cell>(date);
  // The fields are masked before use: the low 10 bits hold the milliseconds, the low 4 bits of
  // month a month counted from 0, and the low 5 bits of weekday_day the day.
  uint32_t ms = d->milliseconds & 0x3FF;
  int n = ms != 0 ? std::snprintf(out, static_cast<size_t>(size), "%04d-%02d-%02d %02d:%02d:%02d.%03u",
                                  d->year, (d->month & 0x0F) + 1, d->weekday_day & 0x1F, d->hour,
                                  d->minute, d->second, ms)
                  : std::snprintf(out, static_cast<size_t>(size), "%04d-%02d-%02d %02d:%02d:%02d",
                                  d->year, (d->month & 0x0F) + 1, d->weekday_day & 0x1F, d->hour,
                                  d->minute, d->second);
  if (n < 0) return 0;
  // A cut text reports size - 1, the characters really in out, not the longer length snprintf
  // wanted.
  return n < size ? static_cast<uint32_t>(n) : static_cast<uint32_t>(size - 1);
}

namespace {

// Spare room kept beyond every piece for brackets, separators and quotes.
constexpr uint32_t room_spare = 24;
// Added at each move on top of the piece, so that many short pieces do not each cause a new
// allocation and copy.
constexpr uint32_t growth_extra = 3096;

// The caller's buffer while a text is built in it. The caller's own buffer is
// only given up once the text is complete, so a raised error leaves the
// caller's state as it was (see finish and abandon).
struct text_out {
  char* data;
  uint32_t length;
  uint32_t capacity;
  // 1 when data is a heap block; finish hands it to the caller, who then has to free the buffer.
  uint32_t heap;
  // The four original fields keep the caller's state from construction; comparing data with
  // original tells whether the text has moved.
  char* original;
  uint32_t original_length;
  uint32_t original_capacity;
  uint32_t original_heap;

  text_out(char* buffer, uint32_t start, uint32_t cap, uint32_t heap_flag)
      : data(buffer), length(start), capacity(cap), heap(heap_flag), original(buffer),
        original_length(start), original_capacity(cap), original_heap(heap_flag) {}

  // Makes sure that piece more bytes fit with room_spare left over, which also covers the NUL put
  // writes. With capacity 64, length 50 and a piece of 10, 84 bytes are wanted, so the text moves
  // to a block of 64 + 3096 + 10 + 24 = 3194.
  void room(uint32_t piece) {
    if (static_cast<uint64_t>(length) + room_spare + piece <= capacity) return;
    uint64_t fresh_capacity = static_cast<uint64_t>(capacity) + growth_extra + piece + room_spare;
    // The sum is made in 64 bits and refused above INT32_MAX, so the cast back to uint32_t below
    // loses nothing.
    if (fresh_capacity > 0x7FFFFFFFu) raise_out_of_memory();
    auto* fresh = static_cast<char*>(heap_alloc(fresh_capacity));
    if (length != 0) std::memcpy(fresh, data, length);
    // Only a block from an earlier move is freed here. The caller's buffer has to survive until
    // finish, since an error may still be raised.
    if (data != original) heap_free(data);
    data = fresh;
    capacity = static_cast<uint32_t>(fresh_capacity);
    heap = 1;
  }
  // The NUL lies at data[length] and is not counted, so the next piece overwrites it. text must
  // not point into data, which room may free.
  void put(const char* text, uint32_t n) {
    room(n);
    std::memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
  }
  void put_char(char c) { put(&c, 1); }

  // Success: the caller's heap buffer goes once the text has moved off it.
  char* finish(uint32_t* out_length, uint32_t* out_capacity, uint32_t* out_heap) {
    // Without a move there is nothing to free and the caller gets its own buffer back, with
    // capacity and flag unchanged.
    if (data != original && original_heap) heap_free(original);
    *out_length = length;
    *out_capacity = capacity;
    *out_heap = heap;
    return data;
  }
  // The caller's length, capacity and flag are written by finish alone, so dropping the moved
  // block is all that an error needs.
  void abandon() {
    if (data != original) heap_free(data);
    data = original;
  }
};

void put_text(text_out& out, const char* text) {
  out.put(text, static_cast<uint32_t>(std::strlen(text)));
}

void put_atom(text_out& out, name_atom atom) {
  put_text(out, atom_text(atom));
}

// A pair key: an integer key as "%d" of its low 24 bits, a name as its text.
void put_key(text_out& out, uint32_t key) {
  if (kind_of(key) == value_kind::integer_key) {
    char digits[12];
    // The mask makes the number 0 to 16777215, so no sign appears. integer_text fills digits while
    // the arguments are evaluated, before put reads them.
    out.put(digits, integer_text(static_cast<int32_t>(key & 0xFFFFFF), digits));
  } else {
    put_atom(out, key & handle_mask);
  }
}

// Declared ahead because the container writers below and put_value call each other; each level
// down adds 1 to depth, which put_value tests.
void put_value(text_out& out, value_handle v, uint32_t quote, uint32_t depth);

void put_elements(text_out& out, value_handle v, uint32_t quote, uint32_t depth) {
  auto* a = cell_as<array_cell>(v);
  out.put_char('[');
  for (uint32_t i = 0; i < cell_as<array_cell>(v)->count; i++) {
    if (i != 0) out.put_char(',');
    put_value(out, block_as<uint32_t>(a->elements)[i], quote, depth + 1);
  }
  out.put_char(']');
}

// Brackets are the same as for an array, and keys stand bare: [a:1,2:"x"] in quote mode. An empty
// one gives "[]", just as an empty array does.
void put_assoc(text_out& out, value_handle v, uint32_t quote, uint32_t depth) {
  auto* a = cell_as<assoc_cell>(v);
  out.put_char('[');
  for (uint32_t i = 0; i < a->count; i++) {
    if (i != 0) out.put_char(',');
    value_pair p = block_as<value_pair>(a->pairs)[i];
    put_key(out, p.key);
    out.put_char(':');
    put_value(out, p.value, quote, depth + 1);
  }
  out.put_char(']');
}

// Hash members: values always quoted; keys between single quotes when
// nested or appended, bare at the top of stringify_value.
void put_hash(text_out& out, value_handle v, bool quote_keys, uint32_t depth) {
  auto* hc = cell_as<hash_cell>(v);
  out.put_char('{');
  for (uint32_t i = 0; i < hc->count; i++) {
    if (i != 0) out.put_char(',');
    value_pair p = block_as<value_pair>(hc->pairs)[i];
    if (quote_keys) out.put_char('\'');
    put_key(out, p.key);
    if (quote_keys) out.put_char('\'');
    out.put_char(':');
    // Quote mode is fixed at 1 here, so strings in a Hash are quoted even when the caller asked
    // for mode 0: {'a':"x"}.
    put_value(out, p.value, 1, depth + 1);
  }
  out.put_char('}');
}

// '/', the pattern, '/' and the flag letters; kept out of put_scalar's frame.
[[gnu::noinline]] void put_regexp(text_out& out, value_handle v) {
  // The lambda captures nothing; the text_out travels through the void* argument, so the hook can
  // hand over the pattern text in pieces.
  text_sink put = [](void* sink, const char* text, uint32_t length) {
    static_cast<text_out*>(sink)->put(text, length);
  };
  g_builtin_hooks.regexp_text(v, put, &out);
}

// Scalars of both routines; false for containers and refused kinds.
bool put_scalar(text_out& out, value_handle v, uint32_t quote) {
  // Shared by the integer, float and date texts and sized for the longest of them, the float text.
  char scratch[float_text_size];
  switch (kind_of(v)) {
    case value_kind::name:
      put_atom(out, v & handle_mask);
      return true;
    case value_kind::sql_object:
      put_text(out, "SQL_Object");
      return true;
    case value_kind::connection:
      put_text(out, "DB_Connection");
      return true;
    case value_kind::integer:
      out.put(scratch, integer_text(integer_value(v), scratch));
      return true;
    case value_kind::float_:
      out.put(scratch, float_text(float_value(v), scratch));
      return true;
    case value_kind::date:
      out.put(scratch, date_text(v, scratch, date_text_size));
      return true;
    case value_kind::regexp:
      put_regexp(out, v);
      return true;
    case value_kind::error: {
      uint32_t code_length;
      uint32_t message_length;
      const char* code = error_code_of(v, &code_length);
      const char* message = error_message_of(v, &message_length);
      // Room for the whole text is made at once, so the three puts that follow cause at most one
      // move between them.
      out.room(code_length + 1 + message_length);
      out.put(code, code_length);
      out.put_char(':');
      out.put(message, message_length);
      return true;
    }
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(v, &length);
      // The 2 is for the quotes, counted in both modes.
      out.room(length + 2);
      if (quote) out.put_char('"');
      out.put(text, length);
      if (quote) out.put_char('"');
      return true;
    }
    default:
      return false;
  }
}

void put_value(text_out& out, value_handle v, uint32_t quote, uint32_t depth) {
  if (put_scalar(out, v, quote)) return;
  // Tested after the scalars, so a scalar at the limit is still written while a container there
  // raises. A container that holds itself ends here instead of exhausting the stack.
  if (depth >= value_nesting_limit) raise_nesting_error();
  switch (kind_of(v)) {
    case value_kind::array:
      put_elements(out, v, quote, depth);
      return;
    case value_kind::assoc:
      put_assoc(out, v, quote, depth);
      return;
    case value_kind::hash:
      put_hash(out, v, true, depth);
      return;
    case value_kind::op_node:
      put_text(out, "Operation");
      return;
    default:
      raise_eval_error(2520, "データの型不正");
  }
}

// Differs from put_value at the outermost level only: no quotes around a string, bare Hash keys,
// the opcode number of an operation and error 2522. Members go through put_value, so a nested Hash
// has quoted keys again.
void put_top_value(text_out& out, value_handle v) {
  if (put_scalar(out, v, 0)) return;
  switch (kind_of(v)) {
    case value_kind::array:
      // Quote mode 1 for the elements: the string a alone gives a, but inside an array it gives
      // ["a"].
      put_elements(out, v, 1, 0);
      return;
    case value_kind::assoc:
      put_assoc(out, v, 1, 0);
      return;
    case value_kind::hash:
      put_hash(out, v, false, 0);
      return;
    case value_kind::op_node: {
      // 32 bytes are enough: 17 characters of fixed text, at most 11 for an int and the NUL make
      // 29.
      char text[32];
      int n = std::snprintf(text, sizeof text, "operation_index: %d", cell_as<op_node>(v)->opcode);
      out.put(text, static_cast<uint32_t>(n));
      return;
    }
    default:
      raise_eval_error(2522, "データの型不正");
  }
}

}  // namespace

char* stringify_append(value_handle value, uint32_t* length, char* buffer, uint32_t* capacity,
                       uint32_t* heap_flag, uint32_t quote) {
  // Starting at *length keeps the text already in the buffer; a move copies it along with the new
  // part.
  text_out out(buffer, *length, *capacity, *heap_flag);
  try {
    put_value(out, value, quote, 0);
  } catch (...) {
    out.abandon();
    throw;
  }
  return out.finish(length, capacity, heap_flag);
}

char* stringify_value(value_handle value, uint32_t* out_length, char* buffer, uint32_t* capacity,
                      uint32_t* heap_flag) {
  // Starting at length 0 overwrites whatever the buffer held, and a move copies only what was
  // written since.
  text_out out(buffer, 0, *capacity, *heap_flag);
  try {
    put_top_value(out, value);
  } catch (...) {
    out.abandon();
    throw;
  }
  return out.finish(out_length, capacity, heap_flag);
}

// ---- Integer() and Float() ----------------------------------------------------

namespace {

// A string's number: one leading sign, then parse_number_text (text after
// the number ignored, no digits 0). Returns 1 for a float text.
int string_number(value_handle s, double* f, int64_t* i) {
  // The length is not asked for: the scan relies on the NUL at the end of the text, and an empty
  // string stops at it.
  const char* text = string_text(s, nullptr);
  int32_t sign = 1;
  if (*text == '-' || *text == '+') {
    if (*text == '-') sign = -1;
    text++;
  }
  *f = 0;
  *i = 0;
  // The sign is handed to the parser, not applied to the result here. Only the local pointer
  // moves; the string stays as it is.
  return parse_number_text(&text, f, i, sign);
}

}  // namespace

value_handle builtin_Integer(value_handle value) {
  switch (kind_of(value)) {
    case value_kind::integer:
      return integer_create(integer_value(value));
    case value_kind::float_:
      return integer_create(double_to_int32(float_value(value)));
    case value_kind::string: {
      double f;
      int64_t i;
      // An integer text keeps its low 32 bits, read as signed: a parsed 4294967297 becomes 1 and
      // 2147483648 becomes -2147483648.
      if (!string_number(value, &f, &i))
        return integer_create(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i))));
      // A float text is cut toward zero, "3.9" to 3 and "-3.9" to -3. When the cut value does not
      // fit an int32_t, the result is a float with its fraction kept, so callers may get either
      // kind back.
      double t = std::trunc(f);
      if (t >= -2147483648.0 && t <= 2147483647.0) return integer_create(static_cast<int32_t>(t));
      return float_create(f);
    }
    default:
      raise_eval_error(1410, "Integerの引数不正");
  }
}

value_handle builtin_Float(value_handle value) {
  switch (kind_of(value)) {
    case value_kind::integer:
      return float_create(integer_value(value));
    case value_kind::float_:
      return float_create(float_value(value));
    case value_kind::string: {
      double f;
      int64_t i;
      if (string_number(value, &f, &i)) return float_create(f);
      // Above 2^53 the conversion rounds: 9007199254740993 becomes 9007199254740992.
      return float_create(static_cast<double>(i));
    }
    default:
      raise_eval_error(1415, "Floatの引数不正");
  }
}

// ---- value_clone ----------------------------------------------------------------

namespace {

[[noreturn]] void raise_not_copyable() { raise_eval_error(1420, "newの引数不正"); }

// The kinds that clone_shell and clone_fill can handle; anything else must go to clone_scalar.
bool is_container(value_kind k) {
  return k == value_kind::array || k == value_kind::assoc || k == value_kind::hash;
}

// Names end in the error too, which is why clone_fill sorts them out before it calls this for a
// member.
value_handle clone_scalar(value_handle v) {
  switch (kind_of(v)) {
    case value_kind::integer:
      return integer_create(integer_value(v));
    case value_kind::float_:
      return float_create(float_value(v));
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(v, &length);
      return string_create(text, length);
    }
    case value_kind::date: {
      value_handle h;
      value_cell* copy = cell_alloc(value_kind::date, &h, 0);
      // The assignment below copies the whole cell, header included. The header cell_alloc gave
      // the new cell is saved and put back, so the copy does not take on the source's.
      uint8_t header = copy->header;
      *copy = *cell_ptr(v);
      copy->header = header;
      return h;
    }
    case value_kind::error:
    case value_kind::regexp:
      return v;  // shared; whoever stores the copy holds it
    default:
      raise_not_copyable();
  }
}

// An empty container of the source's kind, count and capacity, its room
// zeroed: every slot reads as `undefined` (and keys are copied) until filled,
// so a copy abandoned half-way can be released like any value.
value_handle clone_shell(value_handle v) {
  value_kind kind = kind_of(v);
  value_handle h;
  value_cell* copy = cell_alloc(kind, &h, 0);
  void* block;
  if (kind == value_kind::hash) {
    auto* source = cell_as<hash_cell>(v);
    auto* hc = reinterpret_cast<hash_cell*>(copy);
    // A pair is 8 bytes, a 4-byte key and a 4-byte value handle.
    uint32_t bytes = source->capacity * 8u;
    hc->pairs = block_alloc(static_cast<int32_t>(bytes), &block);
    std::memset(block, 0, bytes);
    const value_pair* from = block_as<value_pair>(source->pairs);
    auto* to = static_cast<value_pair*>(block);
    // Keys are complete from here on; clone_fill writes only the values.
    for (uint32_t i = 0; i < source->count; i++) to[i].key = from[i].key;
    hc->count = source->count;
    hc->capacity = source->capacity;
    hc->class_atom = source->class_atom;
    return h;
  }
  // An Assoc is read and written through array_cell as well, so elements, count and capacity have
  // to lie at the same places in both cell types.
  auto* source = cell_as<array_cell>(v);
  auto* a = reinterpret_cast<array_cell*>(copy);
  // An array slot is one 4-byte handle, an Assoc slot an 8-byte pair: capacity 10 takes 40 or 80
  // bytes.
  uint32_t width = kind == value_kind::array ? 4 : 8;
  uint64_t bytes = static_cast<uint64_t>(source->capacity) * width;
  // Checked in 64 bits because block_alloc takes an int32_t size.
  if (bytes > 0x7FFFFFFFu) raise_out_of_memory();
  a->elements = block_alloc(static_cast<int32_t>(bytes), &block);
  std::memset(block, 0, bytes);
  if (kind == value_kind::assoc) {
    const value_pair* from = block_as<value_pair>(source->elements);
    auto* to = static_cast<value_pair*>(block);
    for (uint32_t i = 0; i < source->count; i++) to[i].key = from[i].key;
  }
  a->count = source->count;
  a->capacity = source->capacity;
  return h;
}

// The copy of one member: constants stay themselves, containers get a shell
// that is stored before it is filled.
void clone_fill(value_handle copy, value_handle source, uint32_t depth) {
  // Source and copy must have the same kind and count, as clone_shell makes them. A container that
  // holds itself is stopped here by the nesting error.
  if (depth >= value_nesting_limit) raise_nesting_error();
  value_kind kind = kind_of(source);
  bool array = kind == value_kind::array;
  uint32_t n = array ? cell_as<array_cell>(source)->count : pairs_of(source).count;
  for (uint32_t i = 0; i < n; i++) {
    value_handle member = array ? block_as<uint32_t>(cell_as<array_cell>(source)->elements)[i]
                                : pairs_of(source).pairs[i].value;
    // The order matters: clone_scalar refuses a name, so constants are taken out first. A
    // container that occurs twice in the source is copied twice, and the copy no longer shares it.
    value_handle c = kind_of(member) == value_kind::name ? member
                     : is_container(kind_of(member)) ? clone_shell(member)
                                                     : clone_scalar(member);
    // The retain makes the enclosing copy the holder of the new member, including an error value
    // or RegExp shared with the source.
    if (array)
      block_as<uint32_t>(cell_as<array_cell>(copy)->elements)[i] = value_retain(c);
    else
      pairs_of(copy).pairs[i].value = value_retain(c);
    // The shell is already held by its parent here, so if a deeper level raises, discarding the
    // outermost copy reaches it too.
    if (is_container(kind_of(member))) clone_fill(c, member, depth + 1);
  }
}

}  // namespace

value_handle value_clone(value_handle value) {
  if (!is_container(kind_of(value))) return clone_scalar(value);
  value_handle copy = clone_shell(value);
  try {
    clone_fill(copy, value, 0);
  } catch (...) {
    // Members not yet filled read as undefined, so the partial copy is released like a finished
    // one before the error goes on.
    value_discard(copy);
    throw;
  }
  return copy;
}

}  // namespace zolk

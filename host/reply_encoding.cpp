// The reply stream to the front end: field encoders, record buffers with
// their overflow chains, the 'A', 'H', 's' and alert records, rows cells,
// date_text, front_print and the sendToFront / alertToFront statements.
#include "host/reply_encoding.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

reply_counters g_reply = {};

void reply_reset() { g_reply = {}; }

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

constexpr bool byte_kept(uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  for (const char* k = ";,/?:@&=+$-_.*'()#"; *k != '\0'; k++)
    if (b == static_cast<uint8_t>(*k)) return true;
  return false;
}

struct kept_table {
  bool kept[256];
  constexpr kept_table() : kept() {
    for (int b = 0; b < 256; b++) kept[b] = byte_kept(static_cast<uint8_t>(b));
  }
};
constexpr kept_table kept_bytes;

inline bool kept(char c) { return kept_bytes.kept[static_cast<uint8_t>(c)]; }

[[noreturn]] void raise_fixed_overflow() { raise_eval_error(1585, "Encodeバッファーの容量不足"); }

uint32_t decimal_digits(uint32_t n) {
  uint32_t d = 1;
  while (n >= 10) {
    n /= 10;
    d++;
  }
  return d;
}

// The indicator and length digits of a field; returns their byte count.
uint32_t write_field_head(char* out, bool escaped, uint32_t payload_length) {
  char digits[counted_number_size];
  int d = std::snprintf(digits, sizeof digits, "%u", payload_length);
  out[0] = static_cast<char>((escaped ? 'A' : '0') + d);
  std::memcpy(out + 1, digits, static_cast<size_t>(d));
  return static_cast<uint32_t>(d) + 1;
}

uint32_t encoded_length(const char* text, uint32_t length, uint32_t* escapes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < length; i++)
    if (!kept(text[i])) n++;
  *escapes = n;
  return length + 2 * n;
}

// Writes the payload of length bytes with every byte outside the kept set as
// %XX; out has the room for it.
void write_payload(const char* text, uint32_t length, char* out) {
  for (uint32_t i = 0; i < length; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (kept_bytes.kept[b]) {
      *out++ = static_cast<char>(b);
    } else {
      *out++ = '%';
      *out++ = hex_digits[b >> 4];
      *out++ = hex_digits[b & 15];
    }
  }
}

// A chunk holding the buffer's contents, then an optional indicator byte and
// the piece that did not fit.
front_chunk* chunk_new(const char* buffer, uint32_t used, const char* indicator,
                       const char* piece, uint32_t piece_length, bool raise_1345) {
  uint32_t indicator_length = indicator != nullptr ? 1 : 0;
  size_t bytes = offsetof(front_chunk, text) + static_cast<size_t>(used) + indicator_length +
                 piece_length + 1;
  front_chunk* chunk;
  if (raise_1345) {
    chunk = static_cast<front_chunk*>(heap_try_alloc(bytes));
    if (chunk == nullptr) raise_eval_error(1345, "メモリ領域が確保できません");
  } else {
    chunk = static_cast<front_chunk*>(heap_alloc(bytes));
  }
  char* out = chunk->text;
  if (used != 0) std::memcpy(out, buffer, used);
  out += used;
  if (indicator != nullptr) *out++ = *indicator;
  if (piece_length != 0) std::memcpy(out, piece, piece_length);
  chunk->length = used + indicator_length + piece_length;
  chunk->text[chunk->length] = '\0';
  chunk->next = nullptr;
  return chunk;
}

void chain_link(front_chain* chain, front_chunk* chunk) {
  chunk->previous = chain->newest;
  if (chain->newest != nullptr)
    chain->newest->next = chunk;
  else
    chain->oldest = chunk;
  chain->newest = chunk;
}

// Holds a value for the time of a statement: retained on construction,
// released when leaving in any way.
struct held_value {
  value_handle v;
  explicit held_value(value_handle h) : v(value_retain(h)) {}
  held_value(const held_value&) = delete;
  held_value& operator=(const held_value&) = delete;
  ~held_value() { value_release(v); }
};

// Nesting of records being built: cyclic or very deep values end in 2527.
uint32_t record_depth = 0;
struct record_nesting {
  record_nesting() {
    if (record_depth >= value_nesting_limit) raise_nesting_error();
    record_depth++;
  }
  record_nesting(const record_nesting&) = delete;
  record_nesting& operator=(const record_nesting&) = delete;
  ~record_nesting() { record_depth--; }
};

void record_print(record_buffer* record) {
  front_chain_print(&record->chain);
  if (record->used != 0) front_print("%.*s", static_cast<int>(record->used), record->data);
}

void record_start(record_buffer* record, char letter, uint32_t count, const char* name_field,
                  uint32_t name_length) {
  char head[1 + counted_number_size];
  head[0] = letter;
  uint32_t n = 1 + counted_number(count, head + 1);
  record->append(head, n);
  record->append(name_field, name_length);
}

// An Integer as chr('N' + n) + "%d", a Float as chr('a' + n) + "%g".
uint32_t number_text(value_handle v, char* out /* 40 bytes */) {
  int n;
  if (kind_of(v) == value_kind::integer) {
    n = std::snprintf(out + 1, 39, "%d", integer_value(v));
    out[0] = static_cast<char>('N' + n);
  } else {
    n = std::snprintf(out + 1, 39, "%g", float_value(v));
    out[0] = static_cast<char>('a' + n);
  }
  return static_cast<uint32_t>(n) + 1;
}

void append_field(record_buffer* record, const char* text, uint32_t length) {
  counted_field field(text, length);
  record->append(field.data(), field.length());
}

// A nested Array or Hash: the next serial, its own record, its reference.
void append_nested(value_handle v, record_buffer* record) {
  bool is_array = kind_of(v) == value_kind::array;
  char reference[16];
  int n = std::snprintf(reference, sizeof reference, "^%c%06u", is_array ? 'A' : 'H', ++g_reply.serial);
  char field[32];
  uint32_t length = counted_field_raw(reference, static_cast<uint32_t>(n), field);
  if (is_array)
    front_array_record(field, length, v);
  else
    front_hash_record(field, length, v);
  record->append(field, length);
}

// The value part of a variable_record (and of typed values other than
// Arrays and Hashes); false for a kind it cannot hold.
bool scalar_field(value_handle v, record_buffer* record) {
  switch (kind_of(v)) {
    case value_kind::name: {
      if (v == h_undefined) {
        record->append("10", 2);
        return true;
      }
      if (v > h_nan) return false;
      append_field(record, atom_text(v), atom_text_length(v));
      return true;
    }
    case value_kind::integer:
    case value_kind::float_: {
      char text[40];
      record->append(text, number_text(v, text));
      return true;
    }
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(v, &length);
      append_field(record, text, length);
      return true;
    }
    case value_kind::date: {
      char text[date_text_size];
      append_field(record, text, date_text(v, text, date_text_size));
      return true;
    }
    default:
      return false;
  }
}

template <typename Fn>
void record_emit(Fn build) {
  record_buffer record;
  build(&record);
  record_print(&record);
}

void variable_record(const char* name_field, uint32_t name_length, value_handle value) {
  record_emit([&](record_buffer* record) {
    record->append("s", 1);
    record->append(name_field, name_length);
    if (!scalar_field(value, record))
      raise_eval_error(1335, "フロントエンドへ送信するデータの型不正");
  });
  g_reply.variable_records++;
}

void send_value(const char* name, uint32_t name_length, value_handle value) {
  switch (kind_of(value)) {
    case value_kind::array:
    case value_kind::hash: {
      counted_field field(name, name_length);
      if (kind_of(value) == value_kind::array)
        front_array_record(field.data(), field.length(), value);
      else
        front_hash_record(field.data(), field.length(), value);
      return;
    }
    case value_kind::assoc:
      raise_eval_error(1330, "フロントエンドへ送信するデータの型不正");
    case value_kind::name:
      if (value > h_nan) raise_eval_error(1335, "フロントエンドへ送信するデータの型不正");
      break;
    case value_kind::integer:
    case value_kind::float_:
    case value_kind::date:
    case value_kind::string:
      break;
    default:
      raise_eval_error(1335, "フロントエンドへ送信するデータの型不正");
  }
  counted_field field(name, name_length);
  variable_record(field.data(), field.length(), value);
}

constexpr char alert_name_field[] = "219XYZBCA_ALERT_ABCZYX";

void alert_record(const char* text, uint32_t length) {
  record_emit([&](record_buffer* record) {
    record->append("s", 1);
    record->append(alert_name_field, sizeof alert_name_field - 1);
    if (text == nullptr)
      record->append("10", 2);
    else
      append_field(record, text, length);
  });
  g_reply.variable_records++;
}

// The alert text of an error value: "Exception: CODE=%s, MESSAGE='%s'".
void alert_error(value_handle error) {
  uint32_t code_length, message_length;
  const char* code = error_code_of(error, &code_length);
  const char* message = error_message_of(error, &message_length);
  static const char head[] = "Exception: CODE=";
  static const char middle[] = ", MESSAGE='";
  char storage[512];
  text_buffer text;
  text_buffer_init(&text, storage, sizeof storage);
  struct freer {
    text_buffer* t;
    ~freer() { text_buffer_free(t); }
  } release{&text};
  text_buffer_append(&text, head, sizeof head - 1);
  text_buffer_append(&text, code, code_length);
  text_buffer_append(&text, middle, sizeof middle - 1);
  text_buffer_append(&text, message, message_length);
  text_buffer_append(&text, "'", 1);
  alert_record(text.data, static_cast<uint32_t>(text.length));
}

}  // namespace

uint32_t counted_number(uint32_t number, char* out) {
  int d = std::snprintf(out + 1, counted_number_size - 1, "%u", number);
  out[0] = static_cast<char>('0' + d);
  return static_cast<uint32_t>(d) + 1;
}

uint32_t counted_field_raw(const char* text, uint32_t length, char* out) {
  uint32_t head = write_field_head(out, false, length);
  if (length != 0) std::memcpy(out + head, text, length);
  out[head + length] = '\0';
  return head + length;
}

uint32_t front_encode(const char* text, uint32_t length, char** buffer, uint32_t* capacity,
                      uint32_t* heap_flag) {
  uint32_t escapes;
  uint32_t encoded = encoded_length(text, length, &escapes);
  uint32_t digits = decimal_digits(encoded);
  if (static_cast<int64_t>(*capacity) - digits - encoded - 4 < 1) {
    uint64_t fresh_capacity = static_cast<uint64_t>(*capacity) + encoded + 10 + digits;
    if (fresh_capacity > 0x7FFFFFFFu) raise_out_of_memory();
    auto* fresh = static_cast<char*>(heap_alloc(fresh_capacity));
    if (*heap_flag) heap_free(*buffer);
    *buffer = fresh;
    *capacity = static_cast<uint32_t>(fresh_capacity);
    *heap_flag = 1;
  }
  char* out = *buffer;
  uint32_t head = write_field_head(out, escapes != 0, encoded);
  write_payload(text, length, out + head);
  out[head + encoded] = '\0';
  return head + encoded;
}

uint32_t front_encode_fixed(const char* text, uint32_t length, char** out_start, char* buffer,
                            uint32_t capacity, fixed_overflow overflow) {
  constexpr uint32_t head_room = 10;
  if (capacity < head_room + 1) raise_fixed_overflow();
  char* out = buffer + head_room;
  uint32_t room = capacity - head_room - 1;  // one byte for the NUL
  uint32_t used = 0;
  bool escaped = false;
  for (uint32_t i = 0; i < length && text[i] != '\0'; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (kept_bytes.kept[b]) {
      // A cut text stays cut: a later escape cannot fit either.
      if (used == room) {
        if (overflow == fixed_overflow::refuse) raise_fixed_overflow();
        continue;
      }
      out[used++] = static_cast<char>(b);
      continue;
    }
    if (room - used < 3) raise_fixed_overflow();
    out[used++] = '%';
    out[used++] = hex_digits[b >> 4];
    out[used++] = hex_digits[b & 15];
    escaped = true;
  }
  out[used] = '\0';
  char digits[counted_number_size];
  int d = std::snprintf(digits, sizeof digits, "%u", used);
  char* field = out - d - 1;
  write_field_head(field, escaped, used);
  *out_start = field;
  return used + static_cast<uint32_t>(d) + 1;
}

uint32_t percent_encode_into(const char* text, uint32_t length, uint32_t escape_count,
                             const uint32_t* positions, char* out, uint32_t out_position,
                             uint32_t out_capacity) {
  uint64_t need = static_cast<uint64_t>(out_position) + length + 2ull * escape_count + 1;
  if (need > out_capacity) raise_fixed_overflow();
  char* o = out + out_position;
  uint32_t from = 0;
  for (uint32_t e = 0; e < escape_count; e++) {
    uint32_t p = positions[e];
    if (p < from || p >= length) break;
    std::memcpy(o, text + from, p - from);
    o += p - from;
    auto b = static_cast<uint8_t>(text[p]);
    *o++ = '%';
    *o++ = hex_digits[b >> 4];
    *o++ = hex_digits[b & 15];
    from = p + 1;
  }
  std::memcpy(o, text + from, length - from);
  o += length - from;
  *o = '\0';
  return static_cast<uint32_t>(o - out);
}

counted_field::counted_field(const char* text, uint32_t length)
    : data_(storage_), capacity_(sizeof storage_), heap_(0), length_(0) {
  length_ = front_encode(text, length, &data_, &capacity_, &heap_);
}

counted_field::~counted_field() {
  if (heap_) heap_free(data_);
}

void front_chain_print(front_chain* chain) {
  front_chunk* c = chain->oldest;
  chain->oldest = chain->newest = nullptr;
  while (c != nullptr) {
    front_chunk* next = c->next;
    front_print("%.*s", static_cast<int>(c->length), c->text);
    heap_free(c);
    c = next;
  }
}

void front_chain_free(front_chain* chain) {
  front_chunk* c = chain->oldest;
  chain->oldest = chain->newest = nullptr;
  while (c != nullptr) {
    front_chunk* next = c->next;
    heap_free(c);
    c = next;
  }
}

void front_chunk_append(char* buffer, uint32_t* used, uint32_t capacity, front_chain* chain,
                        const char* text, uint32_t length) {
  if (static_cast<uint64_t>(*used) + length < capacity) {
    std::memcpy(buffer + *used, text, length);
    *used += length;
    return;
  }
  chain_link(chain, chunk_new(buffer, *used, nullptr, text, length, false));
  *used = 0;
}

void front_value(value_handle value, record_buffer* record) {
  switch (kind_of(value)) {
    case value_kind::array:
    case value_kind::hash:
      append_nested(value, record);
      return;
    default:
      if (!scalar_field(value, record))
        raise_eval_error(1215, "フロントエンドに送信するデータの型不正(%d)",
                         static_cast<int>(kind_of(value)));
  }
}

void front_array_record(const char* name_field, uint32_t name_length, value_handle array) {
  record_nesting nesting;
  record_emit([&](record_buffer* record) {
    auto* a = cell_as<array_cell>(array);
    record_start(record, 'A', a->count, name_field, name_length);
    for (uint32_t i = 0; i < cell_as<array_cell>(array)->count; i++)
      front_value(block_as<uint32_t>(cell_as<array_cell>(array)->elements)[i], record);
  });
  g_reply.array_records++;
}

void front_hash_record(const char* name_field, uint32_t name_length, value_handle hash) {
  record_nesting nesting;
  record_emit([&](record_buffer* record) {
    record_start(record, 'H', cell_as<hash_cell>(hash)->count, name_field, name_length);
    for (uint32_t i = 0; i < cell_as<hash_cell>(hash)->count; i++) {
      value_pair p = block_as<value_pair>(cell_as<hash_cell>(hash)->pairs)[i];
      append_field(record, atom_text(p.key), atom_text_length(p.key));
      front_value(p.value, record);
    }
  });
  g_reply.hash_records++;
}

void front_cell_append(front_buffer* buffer, const char* text, uint32_t length,
                       char indicator_base) {
  char head = static_cast<char>(indicator_base + length);
  uint32_t head_length = indicator_base != 0 ? 1 : 0;
  uint64_t cell_length = static_cast<uint64_t>(head_length) + length;
  if (buffer->used + cell_length + 6 >= front_cells_size) {
    chain_link(&buffer->chain, chunk_new(buffer->cells, buffer->used, head_length ? &head : nullptr,
                                         text, length, true));
    buffer->used = 0;
    return;
  }
  if (head_length != 0) buffer->cells[buffer->used++] = head;
  std::memcpy(buffer->cells + buffer->used, text, length);
  buffer->used += length;
}

uint32_t date_text(value_handle date, char* out, int32_t size) {
  if (size <= 0) return 0;
  const auto* d = cell_as<date_cell>(date);
  uint32_t ms = d->milliseconds & 0x3FF;
  int n = ms != 0 ? std::snprintf(out, static_cast<size_t>(size), "%04d-%02d-%02d %02d:%02d:%02d.%03u",
                                  d->year, (d->month & 0x0F) + 1, d->weekday_day & 0x1F, d->hour,
                                  d->minute, d->second, ms)
                  : std::snprintf(out, static_cast<size_t>(size), "%04d-%02d-%02d %02d:%02d:%02d",
                                  d->year, (d->month & 0x0F) + 1, d->weekday_day & 0x1F, d->hour,
                                  d->minute, d->second);
  if (n < 0) return 0;
  return n < size ? static_cast<uint32_t>(n) : static_cast<uint32_t>(size - 1);
}

void front_print(const char* format, ...) {
  if (g_errors.command_line_mode) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

namespace ops {

value_handle op_sendToFront(op_node* node) {
  uint32_t n = node_operand_count(node);
  const uint32_t* operands = node_operands(node);
  if (n >= 2) {
    held_value name(eval_value(operands[0]));
    if (kind_of(name.v) != value_kind::string) raise_eval_error(1325, "オブジェクト名不正");
    held_value value(eval_value(operands[1]));
    uint32_t length;
    const char* text = string_text(name.v, &length);
    send_value(text, length, value.v);
    return h_undefined;
  }
  value_handle argument = n == 1 ? operands[0] : h_no_value;
  // A string literal, quoted or in backticks, names the variable.
  if (kind_of(argument) == value_kind::string) {
    uint32_t length;
    const char* text = string_text(argument, &length);
    name_atom atom = atom_intern(text, length, name_hash(text, length));
    held_value value(var_lookup(make_handle(value_kind::name, atom)));
    send_value(text, length, value.v);
    return h_undefined;
  }
  if (kind_of(argument) == value_kind::name) {
    name_atom atom = argument & var_atom_mask;
    held_value value(eval_value(argument));
    send_value(atom_text(atom), atom_text_length(atom), value.v);
    return h_undefined;
  }
  raise_eval_error(1320, "オブジェクト名不正");
}

value_handle op_alertToFront(op_node* node) {
  uint32_t n = node_operand_count(node);
  held_value value(n >= 1 ? eval_value(node_operands(node)[0]) : h_undefined);
  switch (kind_of(value.v)) {
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(value.v, &length);
      alert_record(text, length);
      break;
    }
    case value_kind::error:
      alert_error(value.v);
      break;
    default:
      if (value.v != h_undefined) raise_eval_error(1340, "フロントエンドへ送信するアラートの型不正");
      alert_record(nullptr, 0);
  }
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

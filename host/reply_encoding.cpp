// The records of the reply stream: record buffers with their overflow
// chains, the 'A', 'H', 's' and alert records, and rows cells.
#include "host/reply_encoding.h"

#include <cstdio>
#include <cstring>

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "engine/variables.h"

namespace zolk {

// Turns engine values into the typed text records of a reply and hands them to front_print. A
// record is assembled in a record_buffer; what outgrows it moves into a chain of heap chunks,
// which is printed before the buffer's remaining bytes so that the order holds. Nested Arrays and
// Hashes become records of their own, printed before the record that refers to them by serial.
// g_reply is shared by these paths: it numbers the references and counts the records after they
// are printed. front_cell_append fills a separate buffer of rows cells with the same chunks.
reply_counters g_reply = {};

// Puts the serial back to zero as well, so the first nested reference of the next reply is 000001.
void reply_reset() { g_reply = {}; }

namespace {

// A chunk holding the buffer's contents, then an optional indicator byte and
// the piece that did not fit.
front_chunk* chunk_new(const char* buffer, uint32_t used, const char* indicator,
                       const char* piece, uint32_t piece_length, bool raise_1345) {
  uint32_t indicator_length = indicator != nullptr ? 1 : 0;
  // The size counts from the offset of text, since text[1] is just the start of the bytes; the
  // extra one is for the NUL, which chunk->length leaves out.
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

// Adds at the newest end. The chunk's next stays null as chunk_new left it, which is what ends the
// print and free loops.
void chain_link(front_chain* chain, front_chunk* chunk) {
  chunk->previous = chain->newest;
  if (chain->newest != nullptr)
    chain->newest->next = chunk;
  else
    chain->oldest = chunk;
  chain->newest = chunk;
}

// Nesting of records being built: cyclic or very deep values end in 2527.
constexpr char alert_name_field[] = "219XYZBCA_ALERT_ABCZYX";

// A record's letter as the first byte of its text.
constexpr char variable_letter[] = {letter_of(record_letter::variable), '\0'};

uint32_t record_depth = 0;
struct record_nesting {
  // The test precedes the increment: a constructor that raises has no destructor run for it, so
  // the count must not have gone up yet. Each level also keeps a whole record_buffer on the stack,
  // which this limit bounds.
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

void record_start(record_buffer* record, record_letter letter, uint32_t count,
                  const char* name_field, uint32_t name_length) {
  char head[1 + counted_number_size];
  head[0] = letter_of(letter);
  uint32_t n = 1 + counted_number(count, head + 1);
  record->append(head, n);
  record->append(name_field, name_length);
}

// An Integer as chr('N' + n) + "%d", a Float as chr('a' + n) + "%g".
uint32_t number_text(value_handle v, char* out /* 40 bytes */) {
  // The text is written one byte in because its length picks the letter: 42 has n = 2 and gives
  // "P42", 1.5 has n = 3 and gives "d1.5". An int needs at most 11 characters and "%g" at most 13.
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
  // The serial is taken before the recursion, yet the inner record is printed first. In a fresh
  // reply of [[[5]]] the middle Array is 000001 and the innermost 000002, and 000002 goes out
  // before 000001. An object reached twice is printed twice, under two serials.
  bool is_array = kind_of(v) == value_kind::array;
  char reference[16];
  char letter = letter_of(is_array ? record_letter::array : record_letter::hash);
  int n = std::snprintf(reference, sizeof reference, "^%c%06u", letter, ++g_reply.serial);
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

// build runs to its end before a byte of this record is printed, so a value refused midway leaves
// its record unsent, while nested records finished by then have already gone out.
template <typename Fn>
void record_emit(Fn build) {
  record_buffer record;
  build(&record);
  record_print(&record);
}

void variable_record(const char* name_field, uint32_t name_length, value_handle value) {
  record_emit([&](record_buffer* record) {
    record->append(variable_letter, 1);
    record->append(name_field, name_length);
    if (!scalar_field(value, record))
      raise_eval_error(1335, "フロントエンドへ送信するデータの型不正");
  });
  g_reply.variable_records++;
}

}  // namespace

void front_send_value(const char* name, uint32_t name_length, value_handle value) {
  // Refused kinds are sorted out before the name is encoded: an assoc gives 1330, the others 1335.
  // An Array or Hash takes the caller's name here, while those inside it go by serial.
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

void front_alert(const char* text, uint32_t length) {
  record_emit([&](record_buffer* record) {
    record->append(variable_letter, 1);
    // This name is already a counted field, '2' for two digits and then 19, so it is appended as
    // it stands, less its NUL.
    record->append(alert_name_field, sizeof alert_name_field - 1);
    if (text == nullptr)
      record->append("10", 2);
    else
      append_field(record, text, length);
  });
  g_reply.variable_records++;
}

void front_chain_print(front_chain* chain) {
  front_chunk* c = chain->oldest;
  // With the chain emptied first, a later front_chain_free, such as the one in record_buffer's
  // destructor, finds nothing to free twice.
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
  // The strict test keeps one byte free and the 64-bit sum cannot wrap: in a 4096-byte buffer at
  // 4000, 95 bytes fit and 96 start a chunk. The chunk takes the buffered bytes too, so later text
  // still follows in order.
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
    record_start(record, record_letter::array, a->count, name_field, name_length);
    for (uint32_t i = 0; i < cell_as<array_cell>(array)->count; i++)
      front_value(block_as<uint32_t>(cell_as<array_cell>(array)->elements)[i], record);
  });
  g_reply.array_records++;
}

void front_hash_record(const char* name_field, uint32_t name_length, value_handle hash) {
  record_nesting nesting;
  record_emit([&](record_buffer* record) {
    record_start(record, record_letter::hash, cell_as<hash_cell>(hash)->count, name_field,
                 name_length);
    for (uint32_t i = 0; i < cell_as<hash_cell>(hash)->count; i++) {
      // The pair is copied out, so no pointer into the block is held while front_value builds and
      // prints nested records.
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
  // With 1000 bytes used, a cell of 17 bytes (its letter included) makes 1023 and stays; one of 18
  // makes 1024 and goes to a chunk together with the cells before it.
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

}  // namespace zolk

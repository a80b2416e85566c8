// The reply stream to the front end: counted fields and numbers, typed
// values, the 'A', 'H', 's' and alert records, rows cells and
// front_print.
//
// Field forms (no separators anywhere in the stream):
//   counted_number  chr('0' + d), the d decimal digits: 12 -> "212", 0 -> "10"
//   counted_field   indicator, decimal digits of the payload's byte length,
//                   payload. Indicator '0' + d: the payload is the text as it
//                   is; 'A' + d: at least one byte was written as %XX (the
//                   length counts the encoded payload). The empty text is "10".
// Bytes kept as they are: A-Z a-z 0-9 and  ; , / ? : @ & = + $ - _ . * ' ( ) #
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_cells.h"

namespace zolk {

// Records printed in this request and the serial of nested object
// references ("^A%06d", "^H%06d"), shared by Arrays and Hashes.
struct reply_counters {
  uint32_t array_records;
  uint32_t hash_records;
  uint32_t variable_records;  // alerts included
  uint32_t rows_records;      // counted by the front-end selects
  uint32_t serial;            // the last reference number handed out
};
extern reply_counters g_reply;
void reply_reset();

// Room for any counted_number, NUL included.
constexpr uint32_t counted_number_size = 12;
uint32_t counted_number(uint32_t number, char* out);
// A counted_field of the bytes unchanged (the caller knows they need no
// escape); out needs length + 12 bytes. Returns the field length.
uint32_t counted_field_raw(const char* text, uint32_t length, char* out);

// Encodes length bytes of text as a counted_field at the start of *buffer,
// NUL-terminated. When capacity - digits - encoded length - 4 is below 1 the
// buffer is replaced by a heap buffer of capacity + encoded length + 10 +
// digits (the old one freed when *heap_flag was set). Returns the field length.
uint32_t front_encode(const char* text, uint32_t length, char** buffer, uint32_t* capacity,
                      uint32_t* heap_flag);

// What front_encode_fixed does with unescaped bytes that do not fit: the
// error record cuts its message, rows cells and names refuse (1585).
enum class fixed_overflow : uint8_t { cut, refuse };

// Encodes at most length bytes of text (stopping at a NUL) into a caller's
// buffer: the payload from buffer + 10, the indicator and digits just before
// it, *out_start at the indicator; NUL-terminated. An escape that does not
// fit raises 1585 "Encodeバッファーの容量不足"; so do unescaped bytes with
// fixed_overflow::refuse. Returns the field length.
uint32_t front_encode_fixed(const char* text, uint32_t length, char** out_start, char* buffer,
                            uint32_t capacity, fixed_overflow overflow = fixed_overflow::refuse);

// Copies length bytes of text to out + out_position writing the byte at each
// of the listed positions (ascending) as '%' and two upper-case hexadecimal
// digits; NUL-terminates. 1585 when out_capacity is too small. Returns the
// new length of out.
uint32_t percent_encode_into(const char* text, uint32_t length, uint32_t escape_count,
                             const uint32_t* positions, char* out, uint32_t out_position,
                             uint32_t out_capacity);

// A counted_field of a text, in its own storage (on the heap when long).
class counted_field {
 public:
  counted_field(const char* text, uint32_t length);
  ~counted_field();
  counted_field(const counted_field&) = delete;
  counted_field& operator=(const counted_field&) = delete;
  const char* data() const { return data_; }
  uint32_t length() const { return length_; }

 private:
  char storage_[256];
  char* data_;
  uint32_t capacity_;
  uint32_t heap_;
  uint32_t length_;
};

// Overflow chunks of a record under construction: the buffer's contents and
// the piece that did not fit, newest last.
struct front_chunk {
  front_chunk* previous;
  front_chunk* next;
  uint32_t length;
  char text[1];
};
struct front_chain {
  front_chunk* oldest;
  front_chunk* newest;
};
// Prints every chunk from the oldest to the newest, freeing each.
void front_chain_print(front_chain* chain);
void front_chain_free(front_chain* chain);

// Appends text to a record buffer; when it does not fit, the buffer's
// contents and the text move into a new chunk and the buffer starts empty.
void front_chunk_append(char* buffer, uint32_t* used, uint32_t capacity, front_chain* chain,
                        const char* text, uint32_t length);

// An 'A' or 'H' record being built.
constexpr uint32_t record_buffer_size = 4096;
struct record_buffer {
  char data[record_buffer_size];
  uint32_t used = 0;
  front_chain chain = {nullptr, nullptr};
  record_buffer() = default;
  record_buffer(const record_buffer&) = delete;
  record_buffer& operator=(const record_buffer&) = delete;
  ~record_buffer() { front_chain_free(&chain); }
  void append(const char* text, uint32_t length) {
    front_chunk_append(data, &used, record_buffer_size, &chain, text, length);
  }
};

// Appends one typed_value. A nested Array or Hash takes the next serial and
// is printed as its own record at once; only its reference field is appended.
// Kinds that cannot be sent: 1215 "フロントエンドに送信するデータの型不正(%d)".
void front_value(value_handle value, record_buffer* record);
// Build, print and count a record named by an encoded field.
void front_array_record(const char* name_field, uint32_t name_length, value_handle array);
void front_hash_record(const char* name_field, uint32_t name_length, value_handle hash);

// The cells of one front-end select ('Z' and 'Y' rows records).
constexpr uint32_t front_cells_size = 1024;
struct front_buffer {
  front_chain chain;
  char cells[front_cells_size];
  uint32_t used;
  uint32_t row_count;
  text_buffer names;  // column name fields of 'Y'
};
// Appends one cell: base 0 the text as it is (a counted_field or "10"),
// else chr(base + length) and the text ('N' integers, 'a' floats). A cell
// that would leave fewer than 6 bytes free moves the cells and itself into a
// new chunk; no memory: 1345 "メモリ領域が確保できません".
void front_cell_append(front_buffer* buffer, const char* text, uint32_t length,
                       char indicator_base);

// printf-style output to standard output and a flush; silent in
// command-line mode.
void front_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace ops {
// sendToFront(name, value) / sendToFront(variable); alertToFront(value).
value_handle op_sendToFront(op_node* node);
value_handle op_alertToFront(op_node* node);
}  // namespace ops

}  // namespace zolk

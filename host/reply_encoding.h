// The records of the reply stream: typed values, the 'A', 'H', 's' and
// alert records with their overflow chains, and rows cells. The fields are
// counted (wire/counted_fields.h) and every record goes out through the
// reply stream's writer (wire/reply_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/stringify.h"
#include "engine/text.h"
#include "engine/value_cells.h"
#include "wire/counted_fields.h"
#include "wire/percent_coding.h"
#include "wire/reply_stream.h"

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

// A variable record of name (its text, not yet encoded) and value, or for
// an Array or Hash its own record; the kinds that cannot be sent raise
// 1330 / 1335 "フロントエンドへ送信するデータの型不正".
void front_send_value(const char* name, uint32_t name_length, value_handle value);
// The alert record of a text (null: the empty field).
void front_alert(const char* text, uint32_t length);

}  // namespace zolk

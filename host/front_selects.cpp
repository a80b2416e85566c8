// The front-end selects: cells gathered row by row, printed at the end.
#include "host/front_selects.h"

#include <cstring>

#include "database/relational.h"
#include "database/row_record.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/places.h"
#include "engine/scalars.h"
#include "engine/value_store.h"
#include "host/reply_encoding.h"

namespace zolk {

namespace {

// Runs a query for a script and prints its result as one record for the front end. While the
// statement runs, front_row_cells and front_column_name receive rows and names through the
// row_record callbacks and gather them in one front_target, encoding texts through its shared
// scratch buffer. The record's head needs both counts, so select_to_front prints only after the
// run has returned. An error on the way unwinds front_target, which frees what was gathered.
constexpr uint32_t name_field_size = 1024;
constexpr uint32_t names_storage = 1024;
constexpr uint32_t scratch_storage = 4096;
constexpr uint32_t scratch_room_per_byte = 3;  // a byte escaped as %XX
constexpr uint32_t scratch_head_room = 16;     // the field head and the NUL

// Room for one encoded counted_field: 3 x length + 16 bytes, grown on the
// heap when a text needs more than the inline storage.
class encode_scratch {
 public:
  encode_scratch() = default;
  ~encode_scratch() {
    if (data_ != storage_) heap_free(data_);
  }
  // A copy would share the heap block and free it twice, or point into the other object's
  // storage_.
  encode_scratch(const encode_scratch&) = delete;
  encode_scratch& operator=(const encode_scratch&) = delete;

  // The counted_field of the text; *field points at it.
  uint32_t encode(const char* text, uint32_t length, char** field) {
    // Worked out in 64 bits because three times a large 32-bit length would overflow. A text of
    // 1360 bytes needs 4096 and still fits the inline storage; 1361 bytes need 4099 and go to the
    // heap.
    uint64_t need = static_cast<uint64_t>(length) * scratch_room_per_byte + scratch_head_room;
    if (need > capacity_) grow(need);
    return front_encode_fixed(text, length, field, data_, capacity_);
  }

 private:
  void grow(uint64_t need) {
    if (need > UINT32_MAX) raise_eval_error(1345, "メモリ領域が確保できません");
    // The new block is obtained before the old one is freed, so a failure leaves the scratch
    // usable. Nothing is copied, since encode writes the field afresh.
    char* fresh = static_cast<char*>(heap_try_alloc(need));
    if (fresh == nullptr) raise_eval_error(1345, "メモリ領域が確保できません");
    if (data_ != storage_) heap_free(data_);
    data_ = fresh;
    capacity_ = static_cast<uint32_t>(need);
  }

  char storage_[scratch_storage];
  char* data_ = storage_;
  uint32_t capacity_ = scratch_storage;
};

// The cells and column names of one front-end select; what went to the
// heap is freed however the statement ends.
struct front_target {
  front_buffer buffer;
  encode_scratch scratch;
  char names_storage_bytes[names_storage];

  front_target() {
    buffer.chain = {nullptr, nullptr};
    buffer.used = 0;
    buffer.row_count = 0;
    text_buffer_init(&buffer.names, names_storage_bytes, names_storage);
  }
  ~front_target() {
    front_chain_free(&buffer.chain);
    text_buffer_free(&buffer.names);
  }
  front_target(const front_target&) = delete;
  front_target& operator=(const front_target&) = delete;
};

int front_row_cells(row_record* r, int32_t, void* target) {
  auto* front = static_cast<front_target*>(target);
  for (int32_t c = 0; c < r->column_count; c++) {
    auto length = static_cast<uint32_t>(r->lengths[c] < 0 ? 0 : r->lengths[c]);
    const char* text = r->text + r->offsets[c];
    if (length == 0) {
      front_cell_append(&front->buffer, "10", 2, 0);
    } else if (r->type[c] == cell_numeric) {
      // The text decides, not the column: within one numeric column, 12 takes the base letter 'N'
      // and 12.5 takes 'a'.
      bool point = std::memchr(text, '.', length) != nullptr;
      front_cell_append(&front->buffer, text, length, point ? 'a' : 'N');
    } else if (r->type[c] == cell_integer) {
      front_cell_append(&front->buffer, text, length, 'N');
    } else if (r->type[c] == cell_float) {
      front_cell_append(&front->buffer, text, length, 'a');
    } else {
      char* field;
      // The field may lie in the scratch, which the next encode overwrites, so it is appended at
      // once.
      uint32_t field_length = front->scratch.encode(text, length, &field);
      front_cell_append(&front->buffer, field, field_length, 0);
    }
  }
  return 0;
}

void front_column_name(const char* name, uint32_t length, void* target) {
  auto* front = static_cast<front_target*>(target);
  char* field;
  uint32_t field_length = front->scratch.encode(name, length, &field);
  text_buffer_append(&front->buffer.names, field, field_length);
}

value_handle select_to_front(op_node* node, select_mode mode, uint32_t count_code) {
  if (node_operand_count(node) < 3) raise_eval_error(count_code, "引数の個数不正");
  value_handle name;
  select_statement statement(node, &name);
  value_hold name_hold(name);
  value_unretain(name);  // the hold keeps the one count stmt_prepare_args took
  uint32_t name_length;
  const char* name_text = string_text(name, &name_length);
  char name_buffer[name_field_size];
  char* name_field;
  // name_field is printed after the query, so its buffer is kept apart from the scratch, which the
  // cells reuse.
  uint32_t name_field_length = front_encode_fixed(name_text, name_length, &name_field, name_buffer, name_field_size);
  statement.collect_binds();
  row_record record;
  record.on_row = front_row_cells;
  record.on_column_text = front_column_name;
  front_target front;
  int32_t rows = statement.run(mode, &record, &front);
  front.buffer.row_count = static_cast<uint32_t>(rows);
  char columns_text[counted_number_size];
  char rows_text[counted_number_size];
  counted_number(static_cast<uint32_t>(record.column_count), columns_text);
  counted_number(front.buffer.row_count, rows_text);
  // The gathered names are printed for both letters, so a 'Z' record keeps its form only if the
  // run reports no column names in that mode.
  front_print("%c%s%s%.*s%.*s", mode == select_mode::front_rows ? 'Z' : 'Y', columns_text, rows_text,
              static_cast<int>(name_field_length), name_field, front.buffer.names.length,
              front.buffer.names.data);
  // The chain goes out before the cells still in the buffer, which keeps the cells in row order.
  front_chain_print(&front.buffer.chain);
  if (front.buffer.used != 0) front_print("%.*s", static_cast<int>(front.buffer.used), front.buffer.cells);
  ++g_reply.rows_records;
  return integer_create(rows);
}

}  // namespace

namespace ops {

value_handle op_selectToFront(op_node* node) { return select_to_front(node, select_mode::front_rows, 1305); }

value_handle op_selectHashToFront(op_node* node) {
  return select_to_front(node, select_mode::front_hashes, 1310);
}

}  // namespace ops

}  // namespace zolk

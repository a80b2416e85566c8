// record_hash and record_map: a query's rows read into one Hash of
// code/value pairs, or a piece of script run once per row.
//
// record_map rewrites its statement text before parsing it: "%0" becomes
// the row's Array `_c__o__l__m_`, "%N" its cell `_c__o__l__m_[N-1]` (a '%'
// inside quotes stays). The Array lives in one local slot pushed for the
// time of the query. Every way out of the fetch finalizes the statement
// and pops the slot; a break, continue or return of the text ends the query
// and goes on to the construct it is for. Redis keys count their segments
// from 0 ("%N" is `_c__o__l__m_[N]`, "%#" the row) and bind the key's value
// ("%$", `_v__a__l_`) in a second slot.
#pragma once

#include <cstdint>

#include "engine/parser.h"
#include "engine/text.h"
#include "engine/value_cells.h"

namespace zolk {

// The error of a '%' not followed by a digit (record_map's own, or the
// driver's that runs it).
struct map_error {
  uint32_t code;
  const char* message;
};

// How a text names the row: columns counted from 1 with "%0" the row, or
// Redis segments counted from 0 with "%#" the row and "%$" the value.
enum class map_columns : uint8_t { from_one, segments };

// Writes the rewritten text, NUL-terminated, 4 bytes into out; returns its
// start. *highest is the highest column number met (numbers of more than
// three digits read as 257, above every column count).
char* record_map_template(const char* text, uint32_t length, text_buffer* out, int32_t* highest,
                          const map_error& percent_error, map_columns columns = map_columns::from_one);

// A String's text rewritten by record_map_template into a buffer of the
// object's own (1024 bytes, then the heap), freed with it.
class rewritten_text {
 public:
  rewritten_text(value_handle text, int32_t* highest, const map_error& percent_error);
  ~rewritten_text() { text_buffer_free(&buffer_); }
  rewritten_text(const rewritten_text&) = delete;
  rewritten_text& operator=(const rewritten_text&) = delete;
  char* start() const { return start_; }

 private:
  static constexpr int32_t storage_size = 1024;
  char storage_[storage_size];
  text_buffer buffer_;
  char* start_;
};

constexpr int32_t statement_room = 64;

// The parsed statements of a record_map text and the local slots of the
// current row (and, with_value set, of the current key's value), with what
// the text's run must set back.
struct map_target {
  statement_list statements;
  uint32_t slot;
  uint32_t value_slot = 0;
  bool with_value = false;
  uint32_t row_top;  // the top with the row's slots, popped back after each row
  uint32_t storage[statement_room];
};

// Parses a rewritten text into the map's statements.
void record_map_parse_text(char* text, map_target* map);
// Rewrites the String's text and parses it into the map's statements.
void record_map_parse(value_handle text, map_target* map, int32_t* highest, const map_error& percent_error);
// Runs rows(context, map) with the row's slots pushed; every way out pops
// them (and all the statements pushed) and frees the statements.
void record_map_scoped(map_target* map, void (*rows)(void* context, map_target* map), void* context);
// Runs the statements for one row (the slots hold it and the value
// meanwhile; released after); false when a break, continue, return or throw
// ends the rows.
bool record_map_put_row(map_target* map, value_handle row, value_handle value = h_undefined);

constexpr int32_t hash_pair_limit = 65525;  // what a Hash's 16-bit count holds

// The pairs of a record_hash in row order (512 inline, then the heap);
// values not yet in the Hash are freed with the list. More than a Hash holds
// raises 1435.
struct pair_list {
  value_pair* pairs;
  uint32_t capacity;
  bool heap = false;
  uint32_t count = 0;
  static constexpr uint32_t storage_count = 512;
  value_pair storage[storage_count];

  pair_list() : pairs(storage), capacity(storage_count) {}
  ~pair_list();
  pair_list(const pair_list&) = delete;
  pair_list& operator=(const pair_list&) = delete;

  // Takes over a temporary value.
  void append(name_atom key, value_handle value);
  // A new Hash of the pairs (a temporary); the list keeps none.
  value_handle take_hash();
};

namespace ops {
value_handle op_record_hash(op_node* node);  // 193 record_hash(db, sql [, key columns])
value_handle op_record_map(op_node* node);   // 192 record_map(db, sql, statement text)
}  // namespace ops

}  // namespace zolk

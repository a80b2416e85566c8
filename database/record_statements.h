// record_hash and record_map: a query's rows read into one Hash of
// code/value pairs, or a piece of script run once per row.
//
// record_map rewrites its statement text before parsing it: "%0" becomes
// the row's Array `_c__o__l__m_`, "%N" its cell `_c__o__l__m_[N-1]` (a '%'
// inside quotes stays). The Array lives in one local slot pushed for the
// time of the query. Every way out of the fetch finalizes the statement
// and pops the slot; a break, continue or return of the text ends the query
// and goes on to the construct it is for.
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

// Writes the rewritten text, NUL-terminated, 4 bytes into out; returns its
// start. *highest is the highest column number met (numbers of more than
// three digits read as 257, above every column count).
char* record_map_template(const char* text, uint32_t length, text_buffer* out, int32_t* highest,
                          const map_error& percent_error);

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

// The parsed statements of a record_map text and the local slot of the
// current row, with what the text's run must set back.
struct map_target {
  statement_list statements;
  uint32_t slot;
  uint32_t row_top;  // the top with the row's slot, popped back after each row
  uint32_t storage[statement_room];
};

// Rewrites the String's text and parses it into the map's statements.
void record_map_parse(value_handle text, map_target* map, int32_t* highest, const map_error& percent_error);
// Runs rows(context, map) with the row slot pushed; every way out pops it
// (and all the statements pushed) and frees the statements.
void record_map_scoped(map_target* map, void (*rows)(void* context, map_target* map), void* context);
// Runs the statements for one row (the slot holds it meanwhile; released
// after); false when a break, continue, return or throw ends the rows.
bool record_map_put_row(map_target* map, value_handle row);

namespace ops {
value_handle op_record_hash(op_node* node);  // 193 record_hash(db, sql [, key columns])
value_handle op_record_map(op_node* node);   // 192 record_map(db, sql, statement text)
}  // namespace ops

}  // namespace zolk

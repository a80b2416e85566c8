// redis_command and redis_execute.
#include "database/redis_statements.h"

#include "database/connections.h"
#include "database/redis_binds.h"
#include "database/redis_read_statements.h"
#include "database/redis_road.h"
#include "database/redis_words.h"
#include "database/row_record.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/scalars.h"
#include "engine/value_store.h"

namespace zolk {

namespace {

// Rows of a redis_execute batch, and the batch text that ends it early.
constexpr uint32_t batch_rows = 50;
// Compared after a row has been added, so a batch can run past this length by the rest of its last
// row.
constexpr uint32_t batch_text_cut = 2048;

[[noreturn]] void raise_connection(uint32_t code) { raise_eval_error(code, "データベース接続不正"); }
[[noreturn]] void raise_bind_index(uint32_t code) { raise_eval_error(code, "redis関数のバインドindex不正"); }
[[noreturn]] void raise_bind_array(uint32_t code) { raise_eval_error(code, "redis関数のバインド値配列不正"); }

// Script code run by the later operands may have closed the Connection.
void check_still_open(const Connection* c, uint32_t code) {
  // Call it after the last operand is evaluated and before the first send; the pointer from
  // redis_connection_operand may be stale by then.
  if (!connection_is_open(c)) raise_connection(code);
}

// Casts without a check, so callers test is_array first.
const array_cell* array_of(value_handle v) { return cell_as<array_cell>(v); }
bool is_array(value_handle v) { return kind_of(v) == value_kind::array; }

// Sends the shared words and returns the reply's value.
value_handle send_words(Connection* c) { return redis_road->send_words(c, redis_command_words); }

// redis_prepare_format clears the shared words before filling them, so nothing of the previous
// command is left. Bind markers are not looked at here.
value_handle send_text(Connection* c, value_handle text) {
  uint32_t length;
  const char* bytes = string_text(text, &length);
  redis_prepare_format(bytes, length, &redis_command_words);
  return send_words(c);
}

// Each String of the list sent alone; a new Array of the replies' values.
value_handle command_list(Connection* c, op_node* node, value_handle list) {
  // A list takes no binds: its texts go out as written.
  if (node_operand_count(node) == 3) raise_eval_error(6240, "redis_command関数の引数の個数不正");
  const array_cell* a = array_of(list);
  if (a->count == 0) raise_eval_error(6245, "redis_command関数の引数不正");
  result_list values;
  for (uint32_t i = 0; i < a->count; i++) {
    value_handle command = array_elements(a)[i];
    // Each element is checked only when its turn comes. If the third is not a String, the first
    // two commands have already run on the server and their replies are not returned.
    if (kind_of(command) != value_kind::string) raise_eval_error(6250, "redis_command関数の引数不正");
    values.append(send_text(c, command));
  }
  return values.take_array();
}

// One row fills one command. A highest marker of 3 with a row of 2 values raises 6230 before this
// row is sent; a longer row is accepted.
value_handle redis_command_bind_row(Connection* c, const redis_scanned_command& command, const array_cell* row) {
  if (command.highest > row->count || !redis_markers_numbered(command)) raise_bind_index(6230);
  // The bind only adds to the shared words, so the last command must be cleared away first.
  redis_command_words.clear();
  redis_bind_command(command, row, h_undefined, &redis_command_words);
  return send_words(c);
}

// Sends the command once per element of binds and returns the replies in the same order. Elements
// are either all rows or all flat values; the first one decides.
value_handle command_binds(Connection* c, const redis_scanned_command& command, value_handle binds) {
  if (!is_array(binds)) raise_bind_array(6265);
  const array_cell* a = array_of(binds);
  if (a->count == 0) raise_bind_array(6270);
  const bool rows = is_array(array_elements(a)[0]);
  // A flat value gives each command a single value, so a marker numbered above 1 would have
  // nothing to take.
  if (!rows && command.highest != 1) raise_bind_index(6275);
  result_list values;
  for (uint32_t i = 0; i < a->count; i++) {
    value_handle v = array_elements(a)[i];
    if (rows) {
      if (!is_array(v)) raise_bind_array(6285);
      values.append(redis_command_bind_row(c, command, array_of(v)));
      continue;
    }
    // A mix of rows and values is found as the loop reaches it, after the earlier commands were
    // sent; the row branch does the same with 6285.
    if (is_array(v)) raise_bind_array(6280);
    redis_command_words.clear();
    // The null row tells the bind to use v.
    redis_bind_command(command, nullptr, v, &redis_command_words);
    values.append(send_words(c));
  }
  return values.take_array();
}

// Sends a batch; an ERROR reply raises 6205, the earlier batches done.
void send_batch(Connection* c) { redis_road->send_batch(c, redis_command_words); }

// Resets the shared words to the prefix alone; it runs before the first row and again after each
// send inside the loop.
void start_batch(value_handle prefix) {
  uint32_t length;
  const char* text = string_text(prefix, &length);
  redis_prepare_format(text, length, &redis_command_words);
}

// Batches of the prefix and the bound rows: row 0 alone, then up to 50
// rows each, fewer when the text reaches 2048 bytes first. Flat values
// (rows false) put the value at every marker.
void execute_batches(Connection* c, value_handle prefix, const redis_scanned_command& command,
                           const array_cell* binds, bool rows) {
  // With 120 short rows the sends come after rows 0, 50 and 100, and the last line sends rows 101
  // to 119. A cut by length does not move these points: after a cut at row 30, the next batch is
  // rows 31 to 50 at most.
  start_batch(prefix);
  bool pending = false;
  for (uint32_t i = 0; i < binds->count; i++) {
    value_handle v = array_elements(binds)[i];
    const array_cell* row = nullptr;
    if (rows) {
      // Raised in the middle of the loop: rows waiting in the current batch are not sent, but
      // those of earlier batches stay done.
      if (!is_array(v)) raise_bind_array(6290);
      row = array_of(v);
      if (command.highest > row->count || !redis_markers_numbered(command))
        raise_eval_error(6291, "redis関数のバインドIndex不正");
    } else if (is_array(v)) {
      raise_bind_array(6295);
    }
    // The last word of the prefix, or of the row before, is still open. The space closes it;
    // without it a prefix ending in "k" and a row starting with "1" would become the one word
    // "k1".
    redis_command_words.add_text(" ", 1);
    redis_bind_command(command, row, v, &redis_command_words);
    pending = true;
    if (i % batch_rows == 0 || redis_command_words.built_length() >= batch_text_cut) {
      send_batch(c);
      // Also done after the final row, which is why pending is tested at the end: otherwise the
      // bare prefix would be sent as a command.
      start_batch(prefix);
      pending = false;
    }
  }
  if (pending) send_batch(c);
}

void redis_execute_rows(Connection* c, value_handle prefix, const redis_scanned_command& command,
                        const array_cell* rows) {
  execute_batches(c, prefix, command, rows, true);
}

void redis_execute_values(Connection* c, value_handle prefix, const redis_scanned_command& command,
                          const array_cell* values) {
  execute_batches(c, prefix, command, values, false);
}

}  // namespace

namespace ops {

// Chooses between three forms: a list of commands, one plain command, or one command bound to many
// rows or values. The list leaves before the scan, so its texts are not searched for markers.
value_handle op_redis_command(op_node* node) {
  Connection* c = redis_connection_operand(node, 6235);
  value_handle command = eval_value(node_operand(node, 1));
  value_hold command_hold(command);
  if (is_array(command)) return command_list(c, node, command);
  redis_scanned_command scanned;
  redis_scan_binds(command, &scanned);
  if (node_operand_count(node) == 2) {
    if (scanned.count != 0) raise_eval_error(6255, "redis関数のcommand文字列不正(Escapeされていない文字%%があります)");
    return send_text(c, command);
  }
  // Tested before operand 2 is evaluated, so a command without markers raises before the script
  // code in the binds runs.
  if (scanned.count == 0) raise_eval_error(6260, "redis関数のcommand文字列不正(文字%%でのBindがありません)");
  value_handle binds = eval_value(node_operand(node, 2));
  value_hold binds_hold(binds);
  // Evaluating the binds may have run a close; no command has been sent yet.
  check_still_open(c, 6235);
  return command_binds(c, scanned, binds);
}

// Operands are evaluated in the order connection, command, binds, prefix, which is not the order
// they are written in; side effects in the script follow it. Replies are not returned.
value_handle op_redis_execute(op_node* node) {
  Connection* c = redis_connection_operand(node, 6300);
  value_handle command = eval_value(node_operand(node, 2));
  value_hold command_hold(command);
  redis_scanned_command scanned;
  redis_scan_binds(command, &scanned);
  if (scanned.count == 0) raise_eval_error(6305, "redis関数のcommand文字列不正(文字%%でのBindがありません)");
  value_handle binds = eval_value(node_operand(node, 3));
  value_hold binds_hold(binds);
  if (!is_array(binds)) raise_bind_array(6310);
  const array_cell* a = array_of(binds);
  if (a->count == 0) raise_bind_array(6315);
  value_handle prefix = eval_value(node_operand(node, 1));
  value_hold prefix_hold(prefix);
  if (kind_of(prefix) != value_kind::string) raise_eval_error(6320, "redis_execute関数の引数不正");
  check_still_open(c, 6300);
  // The first element chooses between rows and flat values; execute_batches then holds every later
  // element to that choice.
  if (is_array(array_elements(a)[0])) {
    redis_execute_rows(c, prefix, scanned, a);
    return h_undefined;
  }
  // Flat values have one value per command part, so marker 1 must be the highest.
  if (scanned.highest != 1) raise_bind_index(6325);
  redis_execute_values(c, prefix, scanned, a);
  return h_undefined;
}

}  // namespace ops

}  // namespace zolk

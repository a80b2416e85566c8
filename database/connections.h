// Database connections: the Connection value, the table of open ones, the
// openDb and closeDb statements and the rollback at the end of every run.
//
// A Connection is a block of value kind 3 that is never freed. It is open
// while it stands in the connection_table: closeDb takes it out, and a
// statement that reaches it afterwards is refused before any driver call.
#pragma once

#include <cstdint>

#include "engine/value_cells.h"

namespace zolk {

enum db_kind : uint8_t {
  db_no_kind = 0,
  db_sqlserver = 1,
  db_oracle = 2,
  db_db2 = 3,
  db_postgresql = 4,
  db_sqlite = 5,
  db_mongodb = 6,
  db_redis = 7,
};

constexpr uint32_t connection_handle_count = 11;

struct Connection {
  uint8_t header;        // reference_count << 4 | 3
  uint8_t kind;          // db_kind
  uint8_t placeholder;   // written to the driver text for each placeholder
  uint8_t numbered;      // 1: the placeholder's sequence number follows it
  uint32_t charset;      // set by the connects of the kinds that convert texts
  uint32_t busy;         // selects running on it (closeDb refuses it meanwhile)
  void* handles[connection_handle_count];  // client handles, by kind
};

constexpr int32_t connection_slots = 16;

struct connection_table_state {
  Connection* slots[connection_slots];
  int32_t count;
};
extern connection_table_state connection_table;

bool connection_is_open(const Connection* c);

// The Connection a value holds while it is open; nullptr for any other
// value and for a closed Connection.
Connection* open_connection(value_handle v);

// Marks a Connection busy for the time of a select: script code run for
// its rows may not close it under the driver's fetch.
class busy_scope {
 public:
  explicit busy_scope(Connection* c) : c_(c) { ++c_->busy; }
  ~busy_scope() { --c_->busy; }
  busy_scope(const busy_scope&) = delete;
  busy_scope& operator=(const busy_scope&) = delete;

 private:
  Connection* c_;
};

// Takes a Connection out of the table (a Connection not in it leaves the
// table as it is).
void connection_table_remove(Connection* c);

// Rolls back and closes every open Connection; never raises. Both exit
// sequences call it once, after the reply has been written.
void close_all_rollback();

namespace ops {
value_handle op_openDb(op_node* node);   // 167 openDb(kind, library, connect text)
value_handle op_closeDb(op_node* node);  // 180 closeDb(connection [, mode])
}  // namespace ops

}  // namespace zolk

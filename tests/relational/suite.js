// The relational suite: each behaviour's module runs on a Connection of its
// own over a fresh t(id integer, name varchar(20), r real, b bigint). The
// case of each driver gives the Connection as the VAR lines kind, lib and
// connect of its ZOLK.config, and its expected output.
var c, x;
function open() { return openDb(kind, lib, connect); }
function code(e) { return e.message.substring(11, 15); }
function t(f) { try { f(); } catch (e) { console.log(code(e)); } }
function on_fresh_table(behaviour) {
  var setup = open();
  execute(setup, "create table t(id integer, name varchar(20), r real, b bigint)");
  closeDb(setup, "commit");
  c = open();
  behaviour();
  try { closeDb(c, "commit"); } catch (e) { }
  var teardown = open();
  execute(teardown, "drop table t");
  closeDb(teardown, "commit");
}
function main() {
  on_fresh_table(execute_rows);
  on_fresh_table(null_and_empty);
  on_fresh_table(update_and_delete);
  on_fresh_table(select_into);
  on_fresh_table(record_statements);
  on_fresh_table(aborted_commit);
  on_fresh_table(front_selects);
  on_fresh_table(columns_and_aggregate);
}

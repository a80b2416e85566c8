var c, path;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  // Libraries: a blank text, one that cannot be loaded, one without the
  // entry points; then the right one binds.
  t(function () { openDb("sqlite", "   ", file); });
  t(function () { openDb("sqlite", "/no/such/lib.so", file); });
  t(function () { openDb("sqlite", "libm.so.6", file); });
  var db = openDb("SQLite", " " + lib + " ", file);
  console.log(typeof db, " ", db instanceof Connection);
  // Kind words and arguments.
  t(function () { openDb("sql", lib, file); });
  t(function () { openDb("server", lib, file); });
  t(function () { openDb("", lib, file); });
  t(function () { openDb("sqlite                                  ", lib, file); });
  t(function () { openDb(5, lib, file); });
  t(function () { openDb("sqlite", 5, file); });
  t(function () { openDb("sqlite", lib, 5); });
  t(function () { openDb("sqlsvr", lib, file); });
  t(function () { openDb("PostgreSQL", lib, file); });
  t(function () { openDb("MONGODB", lib, file); });
  // Files that cannot be opened.
  t(function () { openDb("sqlite", lib, "/no/such/dir/x.db"); });
  path = "/tmp/";
  while (path.length < 256) path += "d";
  t(function () { openDb("sqlite", lib, path); });
  t(function () { openDb("sqlite", lib, path.substring(1)); });
  // closeDb modes: only commit keeps what was written.
  execute(db, "create table t (mode text)");
  closeDb(db, "commit");
  var modes = ["C", "co", "Commit", "r", "ROLLBACK", ""];
  for (var i = 0; i < modes.length; i++) {
    var m = modes[i];
    c = openDb("sqlite", lib, file);
    execute(c, "insert into t values (:m)");
    closeDb(c, m);
  }
  c = openDb("sqlite", lib, file);
  execute(c, "insert into t values ('none')");
  closeDb(c);
  t(function () { closeDb(c); });
  t(function () { select(c, "select 1"); });
  t(function () { execute(c, "delete from t"); });
  c = openDb("sqlite", lib, file);
  t(function () { closeDb(c, "commits"); });
  t(function () { closeDb(c, "rollbackx"); });
  t(function () { closeDb(c, "x"); });
  t(function () { closeDb(c, 1); });
  t(function () { closeDb("c"); });
  closeDb(c, "rollback");
  // Sixteen open Connections; the seventeenth is refused before its connect.
  var open = [];
  for (var i = 0; i < 16; i++) open.push(openDb("sqlite", lib, ":memory:"));
  t(function () { openDb("sqlite", "/no/such/lib.so", file); });
  for (var i = 0; i < 16; i++) closeDb(open[i]);
  // Left open: rolled back when the run ends.
  var last = openDb("sqlite", lib, file);
  execute(last, "insert into t values ('left open')");
  console.log(select(last, "select count(*) from t"));
}

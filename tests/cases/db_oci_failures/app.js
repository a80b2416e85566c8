var o;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  // s reads inside its transaction and so keeps its shared lock: o's
  // commit is refused, o's rows are rolled back and o is closed.
  var s = openDb("sqlite", "libsqlite3.so.0", file);
  console.log(select(s, "select who from t"));
  o = openDb("oracle", lib, login);
  execute(o, "insert into t values ('o')");
  t(function () { closeDb(o, "commit"); });
  t(function () { select(o, "select 1"); });
  closeDb(s);
}
// Run once for each status the stand-in is made to return.
function injected() {
  t(function () {
    o = openDb("oracle", lib, login);
    console.log(select(o, "select who from t"));
    execute(o, "insert into t values ('i')");
    closeDb(o, "commit");
  });
  console.log("done");
}

var c, path, m;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  // A library without the entry points, one lacking OCIErrorGet, then the
  // stand-in binds whole.
  t(function () { openDb("oracle", "libsqlite3.so.0", db + ";user=app;pwd=tiger"); });
  t(function () { openDb("oracle", partial, db + ";user=app;pwd=tiger"); });
  c = openDb("oracle", lib, db + ";user=app;pwd=tiger");
  console.log(typeof c, " ", c instanceof Connection);
  closeDb(c);
  // Connect keys.
  t(function () { openDb("orcl", lib, "user=app;pwd=tiger"); });
  t(function () { openDb("orcl", lib, db); });
  t(function () { openDb("orcl", lib, db + ";user=app"); });
  t(function () { openDb("orcl", lib, db + ";user=app;pwd=wrong-secret"); });
  t(function () { openDb("orcl", lib, db + ";user=nobody;pwd="); });
  closeDb(openDb("orcl", lib, " DB = " + db.substring(3) + " ; USER=nopw;pwd="));
  path = "/tmp/";
  while (path.length < 254) path += "d";
  t(function () { openDb("orcl", lib, "db=" + path + ";user=app;pwd=tiger"); });
  t(function () { openDb("orcl", lib, "db=" + path.substring(1) + ";user=app;pwd=tiger"); });
  // A database without the character set table.
  t(function () { openDb("orcl", lib, "db=bare.db;user=app;pwd=tiger"); });
  // closeDb modes: only commit keeps what was written.
  var modes = ["commit", "rollback", ""];
  for (var i = 0; i < modes.length; i++) {
    c = openDb("oracle", lib, db + ";user=app;pwd=tiger");
    m = modes[i];
    console.log(execute(c, "insert into t values (:m)"));
    if (modes[i] == "") closeDb(c); else closeDb(c, modes[i]);
  }
  t(function () { closeDb(c); });
  t(function () { select(c, "select 1 from dual"); });
  // Left open: rolled back when the run ends.
  c = openDb("oracle", lib, db + ";user=app;pwd=tiger");
  execute(c, "insert into t values ('left open')");
  console.log(select(c, "select count(*) from t"));
}

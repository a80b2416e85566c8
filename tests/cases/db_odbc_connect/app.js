var c, d, long;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  // DB2's table: a library that is not there, one without the entry
  // points, then the driver manager binds the whole table.
  t(function () { openDb("db2", "/no/such/libodbc.so.2", connect); });
  t(function () { openDb("db2", "libm.so.6", connect); });
  d = openDb("db2", lib, connect);
  console.log(typeof d, " ", d instanceof Connection);
  closeDb(d);
  // SQL Server's table binds on its own.
  t(function () { openDb("sqlserver", lib, "Driver=/no/such/driver.so;"); });
  long = "Driver=SQLite3;Database=@DIR@/t.db;Timeout=";
  while (long.length <= 2048) long += "1";
  t(function () { openDb("sqlserver", lib, long); });
  long = long.substring(0, 2048);
  t(function () { openDb("sqlsvr", lib, long); });
  c = openDb("sqlsvr", lib, connect);
  execute(c, "create table t(id integer, name varchar(20))");
  execute(c, "insert into t values(1, 'kept')");
  closeDb(c, "commit");
  // Left open: the rollback at the end of the run takes these rows.
  c = openDb("sqlserver", lib, connect);
  execute(c, "insert into t values(2, 'gone')");
  execute(c, "insert into t values(:{3}, :{'東京'})");
  console.log(select(c, "select * from t"));
}

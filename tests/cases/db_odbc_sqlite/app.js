var c, b, long, wide;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("sqlserver", lib, connect);
  t(function () { execute(c, "delete from nosuch"); });
  execute(c, "create table t(id integer, name varchar(20), d date, n numeric(10,2), m numeric(10,0))");
  // Shift JIS bytes in a narrow column read as UTF-8; UTF-8 bytes stay.
  execute(c, "insert into t values(1, 'a', cast(X'938C8B9E' as text), 1.25, 7)");
  // (The driver manager hands this driver narrow SQL texts: non-ASCII
  // texts go as binds or as bytes.)
  execute(c, "insert into t values(2, :{'grüß €😀'}, cast(X'E69DB1E4BAAC' as text), 2.5, 8)");
  console.log(select(c, "select * from t order by id"));
  console.log(sql_aggregate(c, "select d, id from t where id = 1", {key: 1, sum: 2}));
  // No row touched: 0 on all three paths.
  console.log(execute(c, "update t set id = 5 where id = 99"));
  console.log(execute(c, "update t set id = 5 where id = :{99}"));
  console.log(execute(c, "update t set id = :1 where id = :2", [[5, 98], [6, 99]]));
  // 44 Japanese characters in a varchar(20) arrive whole, the next cell
  // intact; 50 ASCII ones pass the column's buffer.
  long = "";
  while (long.length < 44) long += "東";
  execute(c, "insert into t values(3, :{long}, 'next', 0, 0)");
  wide = select(c, "select name, d from t where id = 3");
  console.log(wide[0][0] == long, " ", wide[0][1]);
  long = "";
  while (long.length < 100) long += "abcde";
  execute(c, "insert into t values(4, :{long}, 'x', 0, 0)");
  t(function () { select(c, "select name from t where id = 4"); });
  t(function () { sql_aggregate(c, "select name, id from t where id = 4", {key: 1, sum: 2}); });
  closeDb(c, "commit");
  // A reader in its transaction keeps its lock: the commit is refused,
  // none of c's rows stay, c is closed.
  c = openDb("sqlserver", lib, connect + "Timeout=100;");
  b = openDb("sqlite", sqlite_lib, file);
  execute(c, "insert into t values(9, 'refused', '', 0, 0)");
  console.log(select(b, "select count(*) from t"));
  t(function () { closeDb(c, "commit"); });
  t(function () { select(c, "select 1"); });
  closeDb(b);
}

var c, d, connect, big;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  connect = server + "Pwd=" + password + ";";
  // A wrong password: the server's message without it.
  t(function () { openDb("sqlserver", lib, server + "Pwd=not-the-Secret-7;"); });
  c = openDb("sqlserver", lib, connect);
  t(function () { execute(c, "delete from nosuch"); });
  closeDb(c);
  c = openDb("db2", lib, connect);
  execute(c, "create table t(id integer, name varchar(20), n numeric(10,2), m numeric(10,0), d date, b bigint, x text)");
  execute(c, "insert into t values(:{1}, :{'東京'}, 1.25, 7, '2024-01-02', 5000000000, :{'grüß €😀'})");
  execute(c, "insert into t(id, name) values(:{''}, :{''})");
  console.log(select(c, "select id, name, length(name), n, m, d, b, x from t order by id"));
  // No row touched: 0 on all three paths.
  console.log(execute(c, "update t set id = 5 where id = 99"));
  console.log(execute(c, "update t set id = 5 where id = :{99}"));
  console.log(execute(c, "update t set id = :1 where id = :2", [[5, 98], [6, 99]]));
  console.log(selectHash(c, "select id, name from t where id = :{1}"));
  // Text past the column buffer raises rather than arriving cut.
  big = "";
  while (big.length < 10000) big += "abcdefghij";
  execute(c, "insert into t(id, x) values(3, :{big})");
  console.log(select(c, "select length(x) from t where id = 3"));
  console.log(select(c, "select x from t where id = 3")[0][0] == big);
  execute(c, "update t set x = x || x where id = 3");
  t(function () { select(c, "select id, x from t where id = 3"); });
  closeDb(c, "commit");
  c = openDb("sqlserver", lib, connect + "MaxLongVarcharSize=1073741823;");
  console.log(select(c, "select x from t where id = 3")[0][0].length);
  closeDb(c);
  // A deferred key refused at the commit: the rows are gone, c is closed.
  c = openDb("sqlserver", lib, connect);
  execute(c, "create table p(id integer primary key)");
  execute(c, "create table ch(pid integer references p(id) deferrable initially deferred)");
  closeDb(c, "commit");
  c = openDb("sqlserver", lib, connect);
  execute(c, "insert into ch values(7)");
  t(function () { closeDb(c, "commit"); });
  t(function () { select(c, "select 1"); });
  d = openDb("sqlserver", lib, connect);
  console.log(select(d, "select count(*) from ch"));
  closeDb(d);
}

var c, x, n = 0;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function prepared(prefix) {
  return select(c, "select count(*)::int4 from pg_prepared_statements where name like :prefix")[0][0];
}
function main() {
  c = openDb("pgsql", lib, server + ";pwd=" + password);
  console.log(execute(c, "create table t(id int4, a varchar(10))"));
  // One statement prepared, one execution per bind row.
  var before = prepared("bind\\_02\\_%");
  console.log(execute(c, "insert into t(id) values(:1)", [[1], [2], [3]]));
  console.log(prepared("bind\\_02\\_%") - before);
  console.log(execute(c, "insert into t(id) values(:1)", []));
  console.log(prepared("bind\\_02\\_%") - before);
  // Variable binds; the empty text is bound as it is, not as NULL.
  x = "";
  console.log(execute(c, "update t set a = :x where id < 3"));
  console.log(execute(c, "update t set a = :x || 'z' where id = :1", [[3], [4]]));
  console.log(select(c, "select id, a, a is null from t order by id"));
  console.log(execute(c, "update t set a = 'q' where id > 100"));
  console.log(execute(c, "delete from t -- old\n where id = 2"));
  // A statement that returns rows runs but raises.
  t(function () { execute(c, "insert into t(id) values(7) returning id"); });
  t(function () { execute(c, "insert into t(id) values(:{n}::int4 + 8) returning id"); });
  t(function () { execute(c, "insert into t(id) values(:1) returning id", [[9]]); });
  console.log(select(c, "select id from t order by id"));
  // The server's message is data; the error aborts the transaction, so
  // the next statement and the commit raise, and nothing is kept.
  t(function () { execute(c, "delete from \"a%sb\""); });
  t(function () { execute(c, "delete from t"); });
  t(function () { execute(c, "delete from t where id = :x", [[1]]); });
  t(function () { closeDb(c, "commit"); });
  t(function () { execute(c, "delete from t"); });
  t(function () { closeDb(c); });
  c = openDb("pgsql", lib, server + ";pwd=" + password);
  t(function () { console.log(select(c, "select id from t")); });
  closeDb(c);
}

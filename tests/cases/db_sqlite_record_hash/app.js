var db, wide, last;
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function main() {
  db = openDb("sqlite", lib, file);
  execute(db, "create table t (code text, name text, n integer)");
  execute(db, "insert into t values ('a', 'x', 1), (NULL, 'y', 2), ('c', NULL, 3), ('a', 'z', 4), ('e', 'w', 5)");
  // One member per row in row order, a repeated code twice; on SQLite a
  // NULL code names the member "", a NULL name gives "".
  var h = record_hash(db, "select code, name from t order by n");
  console.log(h, " ", typeof h, " ", h.length);
  // Columns after the second are ignored; a one-column query gives undefined values.
  console.log(record_hash(db, "select name, n, code from t where n > 3 order by n"));
  console.log(record_hash(db, "select code from t where n < 3 order by n"));
  console.log(record_hash(db, "select code, n from t where n > 99"));
  // Binds of variables and expressions.
  var low = 2;
  console.log(record_hash(db, "select code, n * 2 from t where n > :low and n < :{low + 3} order by n"));
  t(function () { return record_hash(5, "select 1, 2"); });
  t(function () { return record_hash(db, "select :1, 2"); });
  t(function () { return record_hash(db, "delete from t"); });
  // A Hash holds at most 65525 pairs.
  wide = "select 'k' || i, i from (with recursive n(i) as (select 1 union all select i + 1 from n where i < cast(:last as integer)) select i from n)";
  last = 65525;
  console.log(record_hash(db, wide).k65525);
  last = 65526;
  t(function () { return record_hash(db, wide); });
  // Without a front end the front selects print nothing and give the count.
  console.log(selectToFront(db, "rows", "select * from t"), " ", selectHashToFront(db, "h", "select * from t where n > 3"));
  closeDb(db);
}

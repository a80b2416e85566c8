var db, p, q, h = {}, cols;
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function main() {
  db = openDb("oracle", lib, login);
  // Nothing found.
  console.log(select(db, "select * from t"), " ", selectExists(db, "select * from t"), " ",
              selectHash(db, "select * from t"), " ", selectInto(db, "select id, name from t", p, q), " ", p);
  // Oracle reports no affected rows.
  console.log(execute(db, "insert into t values (:1, :2, :3, :4)", [[1, "東京", 1.5, 5000000000], [2, "abc", 2.25, 7]]));
  console.log(select(db, "select id, name, price, big from t order by id"));
  console.log(execute(db, "update t set price = price where id = 99"), " ", execute(db, "delete from t where id = 99"));
  // Bind texts: the empty String is NULL, "0" is the text 0; [] runs nothing.
  var id = 3, nm = "";
  console.log(execute(db, "insert into t (id, name) values (:id, :nm)"));
  console.log(selectExists(db, "select 1 from t where id = 3 and name is null"), " ",
              select(db, "select name from t where id = 3"));
  console.log(execute(db, "insert into t (id, name) values (:1, :2)", [[4, "0"]]), " ",
              select(db, "select name, length(name) from t where id = 4"));
  console.log(execute(db, "insert into t (id) values (:1)", []), " ", select(db, "select count(*) from t"));
  console.log(execute(db, "insert into t (id, name) values (:{10 + 1}, :1)", [["a"], ["b"]]), " ",
              select(db, "select id, name from t where id = 11 order by name"));
  // A line comment ends at its line end.
  console.log(execute(db, "delete from t -- the ones without a name\n  where name is null"), " ",
              select(db, "select id from t order by id, name"));
  // NUMBER decided per cell.
  execute(db, "insert into n values (10)");
  execute(db, "insert into n values (2.5)");
  var nums = select(db, "select v from n order by rowid");
  console.log(nums, " ", typeof nums[0][0], " ", nums[1][0] * 2);
  // selectHash, selectInto.
  console.log(selectHash(db, "select id as n, name as \"Mixed Case\" from t where id < 3 order by id"));
  var want = "abc";
  console.log(selectInto(db, "select id, name from t where name = :want", p, h.found), " ", p, " ", h.found);
  console.log(selectInto(db, "select id, name from t where id = 99", p), " ", p);
  t(function () { return selectInto(db, "select id, name from t where id = 1", p); });
  t(function () { return selectInto(db, "select id from t", p); });
  // Failures through the client's own texts.
  t(function () { return select(db, "select nope from t"); });
  t(function () { return execute(db, "insert into nowhere values (1)"); });
  t(function () { return execute(db, "insert into nowhere values (:{1})"); });
  t(function () { return execute(db, "insert into nowhere values (:1)", [[1]]); });
  // A value longer than its column's size is refused, not cut.
  t(function () { return select(db, "select code from s"); });
  // 256 columns are read; 257 are refused.
  cols = "select 1";
  for (var i = 1; i < 256; i++) cols += ", " + i;
  console.log(select(db, cols)[0].length);
  t(function () { return select(db, cols + ", 256"); });
  closeDb(db, "commit");
}

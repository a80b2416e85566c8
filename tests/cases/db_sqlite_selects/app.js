var db, p, q, h = {}, cols;
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function main() {
  db = openDb("sqlite", lib, file);
  execute(db, "create table t (a integer, b text, c)");
  // Nothing found.
  console.log(select(db, "select * from t"), " ", selectExists(db, "select * from t"), " ",
              selectHash(db, "select * from t"), " ", selectInto(db, "select a, b from t", p, q), " ", p);
  execute(db, "insert into t values (:1, :2, :3)",
          [[1, "one", 3], [2, "", "3.5"], [3, "three", null]]);
  execute(db, "update t set c = null where a = 3");
  // Cells: Integers, texts, NULL as "", a column whose type each cell decides.
  var rows = select(db, "select a, b, c, c * 1.0 from t order by a");
  console.log(rows);
  console.log(typeof rows[1][2], " ", rows[1][2] * 2, " ", rows[0][3]);
  console.log(selectHash(db, "select a as n, b as n, 'x' as \"Mixed Case\" from t where a < 3 order by a"));
  console.log(selectExists(db, "select 1 from t where a = :{1 + 1}"));
  var want = "three";
  console.log(selectInto(db, "select a, b from t where b = :want", p, h.found), " ", p, " ", h.found);
  var arr = [0, 0];
  console.log(selectInto(db, "select a, b from t where a = 1", arr[1], arr[0]), " ", arr);
  console.log(selectInto(db, "select a, b from t where a = 99", p, q), " ", p);
  // A later target that grows an earlier one's container.
  var g = [0], m = {};
  for (var i = 0; i < 10; i++) m["k" + i] = i;
  console.log(selectInto(db, "select 1, 2, 3, 4", g[0], g[1], m.k0, m.fresh), " ", g, " ",
              m.k0, " ", m.fresh);
  t(function () { return selectInto(db, "select a, b from t where a = 1", p); });
  t(function () { return selectInto(db, "select a from t", p); });
  t(function () { return selectInto(db, "select a from t", 5); });
  t(function () { return select(db, "select a from t where a = :1"); });
  t(function () { return select(db, "delete from t"); });
  t(function () { return select(db, "select nothing from t"); });
  t(function () { return select(db, "select :{[1]}"); });
  // 256 columns are read; 257 are refused.
  cols = "select 1";
  for (var i = 1; i < 256; i++) cols += ", " + i;
  console.log(select(db, cols)[0].length);
  t(function () { return select(db, cols + ", 256"); });
  // Integers at the edges of 32 bits and past them.
  var edges = select(db, "select 2147483647, -2147483648, 2147483648, 5000000000, 2.5")[0];
  console.log(edges, " ", edges[2] + 1, " ", edges[3] / 2);
  // More rows than the first result list holds.
  var many = [];
  for (var i = 0; i < 1025; i++) many.push([i]);
  execute(db, "create table m (i integer)");
  execute(db, "insert into m values (:1)", many);
  var got = select(db, "select i from m order by i");
  var ok = got.length == 1025;
  for (var i = 0; i < got.length; i++) if (got[i][0] != i) ok = false;
  console.log(got.length, " ", ok, " ", selectHash(db, "select i from m order by i").length);
  closeDb(db, "commit");
}

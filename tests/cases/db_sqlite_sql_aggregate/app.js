var db, wide = [];
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function noisy(v) { console.log("evaluated"); return v; }
function main() {
  db = openDb("sqlite", lib, file);
  execute(db, "create table s (k text, g text, n integer, v)");
  execute(db, "insert into s values ('A', 'x', 1, 10), ('A', 'y', 2, 2.5), ('A', 'x', 1, '  12'), ('B', 'x', 2, 5000000000), ('B', NULL, 5, NULL)");
  // Per key: count, sum, max, min, average, the latest value, totals.
  console.log(sql_aggregate(db, "select k, g, n, v from s order by k, n",
                            {key: 1, count: 0, sum: 4, max: 3, min: [3, 4], average: 3, value: 2, total: 3, total_count: 0}));
  // Groups as rows reveal them, and in a given order.
  console.log(sql_aggregate(db, "select k, g, n from s order by k, n", {key: 1, group: 2, sum: 3}));
  console.log(sql_aggregate(db, "select k, g, n from s order by k, n", {group: [1, 3], count: 1, total_count: 1},
                            [["A", 1], ["B", 2]]));
  console.log(sql_aggregate(db, "select n from s", {group: 1, count: 1}, [5, [2], []]));
  // The trace of the parts of a group order, one line each but Strings.
  console.log(sql_aggregate(db, "select n, v from s", {group: [1, 2], count: 1}, [[1, 2.5, null], ["a", "b"]]));
  // NULL keys start a new key each row; Float keys; no rows with a key.
  console.log(sql_aggregate(db, "select v, n from s where k = 'B' union all select null, 7", {key: 1, sum: 2}));
  console.log(sql_aggregate(db, "select 2.5 as f, 1 union all select 2.5, 2 union all select 0.1, 3", {key: 1, sum: 2}));
  console.log(sql_aggregate(db, "select k, n from s where n > 99", {key: 1, sum: 2}), " ",
              sql_aggregate(db, "select k, n from s where n > 99", {sum: 2, total_count: 0}));
  // Binds of variables and expressions.
  var key = "A";
  console.log(sql_aggregate(db, "select n from s where k = :key and n < :{1 + 1}", {sum: 1}));
  // Text numbers: a trailing blank is no number.
  t(function () { return sql_aggregate(db, "select '12 '", {sum: 1}); });
  t(function () { return sql_aggregate(db, "select 'x'", {max: 1}); });
  t(function () { return sql_aggregate(db, "select 'x'", {min: 1}); });
  // The checks in their order.
  t(function () { return sql_aggregate(5, "select 1", {sum: 1}); });
  t(function () { return sql_aggregate(db, 5, {sum: 1}); });
  t(function () { return sql_aggregate(db, "delete from s", {sum: 1}); });
  t(function () { return sql_aggregate(db, "select :1", noisy({sum: 1})); });
  t(function () { return sql_aggregate(db, "select 1", [1]); });
  t(function () { return sql_aggregate(db, "select 1", {sum: 1, bad: 1}); });
  t(function () { return sql_aggregate(db, "select 1", {total: [1]}); });
  t(function () { return sql_aggregate(db, "select 1", {sum: 0}); });
  t(function () { return sql_aggregate(db, "select 1", {key: [1, 1.5]}); });
  t(function () { return sql_aggregate(db, "select 1", {sum: "1"}); });
  for (var i = 0; i < 512; i++) wide.push(1);
  t(function () { return sql_aggregate(db, "select 1", {key: wide, sum: 1}); });
  t(function () { return sql_aggregate(db, "select 1", {sum: wide}); });
  t(function () { return sql_aggregate(db, "select 1, 2", {key: 1, group: 2}); });
  t(function () { return sql_aggregate(db, "select 1, 2", {group: 2, sum: 1}, 5); });
  t(function () { return sql_aggregate(db, "select 1, 2", {sum: 1}, []); });
  t(function () { return sql_aggregate(db, "select 1, 2", {group: 2, sum: 1}, [[{}]]); });
  t(function () { return sql_aggregate(db, "select 1, 2", {sum: 3}); });
  t(function () { return sql_aggregate(db, "select nothing", {sum: 1}); });
  closeDb(db);
}

var db, cols, sum = 0;
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function main() {
  db = openDb("oracle", lib, login);
  // NUMBER cells: Integer 10 and Float 2.5; whole numbers past 32 bits are Floats.
  console.log(sql_aggregate(db, "select k, v, i, f from n order by rowid", {key: 1, value: 2, sum: 3, max: 4}));
  console.log(sql_aggregate(db, "select v from n where v is not null order by rowid", {group: 1, count: 1}, [10, 2.5]));
  console.log(sql_aggregate(db, "select k, v, i from n order by rowid", {value: 2, min: 3, total_count: 0}));
  // No row: no result row, with or without keys.
  console.log(sql_aggregate(db, "select k, i from n where i > 9999999999", {sum: 2}), " ",
              sql_aggregate(db, "select k, i from n where i > 9999999999", {key: 1, sum: 2}));
  var low = 0;
  console.log(sql_aggregate(db, "select k, i from n where i > :low and k = :{'A'}", {key: 1, sum: 2}));
  // Texts are copied under UTF8.
  console.log(sql_aggregate(db, "select '東京', 'x'", {value: 1, count: 2}));
  // A value longer than its column's size is refused.
  t(function () { return sql_aggregate(db, "select code from s", {value: 1}); });
  // 1024 columns are read; 1025 are refused.
  cols = "select 1";
  for (var i = 1; i < 1024; i++) cols += ", " + i;
  console.log(sql_aggregate(db, cols, {sum: 1024}));
  t(function () { return sql_aggregate(db, cols + ", 1024", {sum: 1}); });
  t(function () { return sql_aggregate(db, "select nope from n", {sum: 1}); });
  // record_hash and record_map.
  console.log(record_hash(db, "select code, name from r order by n"));
  console.log(record_hash(db, "select code, n * 2 from r where n > :low order by n"));
  console.log(record_map(db, "select code, n from r", "sum += %2;"), " ", sum);
  record_map(db, "select code, n from r order by n", "console.log(%0);");
  t(function () { return record_hash(db, "select code from s"); });
  closeDb(db);
}

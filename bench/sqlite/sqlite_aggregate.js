// Folds the bench table's rows, sorted, into one sum and count per 100 rows.
function main() {
  var db = openDb("sqlite", sqlite_library, bench_file);
  var keys = sql_aggregate(db, "select i / 100, i from r order by i", {key: 1, sum: 2, count: 0});
  console.log(keys.length);
  closeDb(db);
}

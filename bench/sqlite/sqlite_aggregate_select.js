// Reads the rows sql_aggregate folds, as they are.
function main() {
  var db = openDb("sqlite", sqlite_library, bench_file);
  var rows = select(db, "select i / 100, i from r order by i");
  console.log(rows.length);
  closeDb(db);
}

// Reads every (integer, text) row of the bench table once.
function main() {
  var db = openDb("sqlite", sqlite_library, bench_file);
  var rows = select(db, "select i, t from r");
  console.log(rows.length);
  closeDb(db);
}

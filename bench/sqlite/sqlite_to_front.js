// Encodes every (integer, text) row of the bench table as front-end cells
// (in command-line mode the record is built but not printed).
function main() {
  var db = openDb("sqlite", sqlite_library, bench_file);
  console.log(selectToFront(db, "r", "select i, t from r"));
  closeDb(db);
}

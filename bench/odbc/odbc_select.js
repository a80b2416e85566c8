// Reads every (integer, text) row of the bench table once through the
// Connection that the kind, library and connect text give.
function run(kind, library, connect) {
  var db = openDb(kind, library, connect);
  var rows = select(db, "select i, t from r");
  console.log(rows.length);
  closeDb(db);
}

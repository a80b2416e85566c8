// Reads every (int4, text) row of the bench table once.
function main() {
  var db = openDb("pgsql", pgsql_library, bench_server);
  var rows = select(db, "select i, t from r");
  console.log(rows.length);
  closeDb(db);
}

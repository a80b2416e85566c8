// Inserts 100,000 bind rows in one transaction.
function main() {
  var rows = [];
  for (var i = 0; i < 100000; i++) rows.push([i, "row text " + i]);
  var db = openDb("pgsql", pgsql_library, bench_server);
  execute(db, "delete from w");
  console.log(execute(db, "insert into w values (:1, :2)", rows));
  closeDb(db, "commit");
}

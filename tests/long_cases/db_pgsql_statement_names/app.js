// Every prepared statement of a process has a name of its own: past 65536
// of them the names go on counting, and nothing is reused.
function main() {
  var c = openDb("pgsql", lib, server + ";pwd=" + password);
  execute(c, "create table t(id int4)");
  var sum = 0;
  for (var i = 0; i < 65537; i++) sum += execute(c, "insert into t values(:1)", []);
  console.log(sum);
  console.log(execute(c, "insert into t values(:1)", [[1]]));
  console.log(select(c, "select count(*)::int4, max(name) from t, pg_prepared_statements " +
                        "where name = 'bind_02_65538'"));
  closeDb(c);
}

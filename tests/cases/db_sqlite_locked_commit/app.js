var a;
function main() {
  var setup = openDb("sqlite", lib, file);
  execute(setup, "create table t (who text)");
  execute(setup, "insert into t values ('setup')");
  closeDb(setup, "commit");
  // b reads inside its transaction and so keeps its shared lock: a's commit
  // is refused, and a's rows are rolled back with it.
  a = openDb("sqlite", lib, file);
  var b = openDb("sqlite", lib, file);
  execute(a, "insert into t values ('a')");
  console.log(select(b, "select who from t"));
  try {
    closeDb(a, "commit");
  } catch (e) {
    console.log(e.message);
  }
  try {
    select(a, "select 1");
  } catch (e) {
    console.log(e.message);
  }
  closeDb(b);
  // A statement that failed part-way is finalized: the commit that follows
  // succeeds.
  var c = openDb("sqlite", lib, file);
  try {
    execute(c, "values (:{1})");
  } catch (e) {
    console.log(e.message);
  }
  execute(c, "insert into t values ('c')");
  closeDb(c, "commit");
}

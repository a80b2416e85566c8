// A NULL name read back; "" bound to name, then name is null.
function null_and_empty() {
  execute(c, "insert into t(id) values(1)");
  console.log(select(c, "select name from t where id = 1")[0][0]);
  x = "";
  execute(c, "insert into t(id, name) values(2, :x)");
  console.log(selectExists(c, "select 1 from t where id = 2 and name is null"));
}

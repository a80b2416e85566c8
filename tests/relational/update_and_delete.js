// The counts of an update of no row and of a delete with a line comment;
// the rows left.
function update_and_delete() {
  execute(c, "insert into t(id, name) values(1, 'a'), (2, 'b')");
  console.log(execute(c, "update t set name = 'x' where id = 99"));
  console.log(execute(c, "delete from t -- old\n where id = 2"));
  console.log(select(c, "select id from t order by id"));
}

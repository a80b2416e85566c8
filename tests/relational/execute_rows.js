// execute of two bind rows, read back by id.
function execute_rows() {
  console.log(execute(c, "insert into t values(:1, :2, :3, :4)",
                      [[1, "東京", 1.5, "5000000000"], [2, "abc", 2.25, "7"]]));
  console.log(select(c, "select id, name, r, b from t order by id"));
}

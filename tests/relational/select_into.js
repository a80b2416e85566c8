// selectInto of two rows; two columns into one target when no row exists
// (what it returns when that is not refused).
var into_a;
function select_into() {
  execute(c, "insert into t(id, name) values(1, 'a'), (2, 'b')");
  t(function () { selectInto(c, "select id from t", into_a); });
  t(function () { console.log(selectInto(c, "select id, name from t where id = 99", into_a)); });
}

// After a caught failing select, an insert and the commit; what is kept.
function aborted_commit() {
  try { select(c, "select nosuch from t"); } catch (e) { }
  t(function () { console.log(execute(c, "insert into t(id) values(1)")); });
  t(function () { closeDb(c, "commit"); });
  var check = open();
  console.log(select(check, "select count(*) from t"));
  closeDb(check);
}

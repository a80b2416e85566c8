function main() {
  var db = openDb("sqlserver", lib, connect);
  execute(db, "create table u(a integer, b varchar(10), r real)");
  execute(db, "insert into u values (1, 'a', 1.5), (2, null, null)");
  // Five Japanese characters fill a varchar(10) and reach the front end.
  execute(db, "insert into u values (3, :{'日本語です'}, 0)");
  selectToFront(db, "rows", "select a, b, r from u order by a");
  selectHashToFront(db, "h", "select a, b as 日本 from u where a = :{3}");
  sendToFront("none", selectToFront(db, "none", "select a from u where a > 5"));
  closeDb(db);
}

function main() {
  var db = openDb("oracle", lib, login);
  // Integers 'N' + length, floats 'a' + length, NUMBER by each cell, texts
  // counted, NULL as 10.
  selectToFront(db, "rows", "select n, s, v from t where n < 3 order by n");
  sendToFront("count", selectToFront(db, "all", "select n, s, f, v from t order by n"));
  sendToFront("none", selectToFront(db, "none", "select n, s from t where n > 5"));
  selectHashToFront(db, "h", "select n as a, s as b from t where n = 1");
  selectHashToFront(db, "named rows", "select n as \"the number\", s as 日本 from t where n > 5");
  // A failing query prints nothing; the script goes on.
  try { selectToFront(db, "bad", "select nope from t"); } catch (e) { sendToFront("error", e.message); }
  try { selectToFront(db, "cut", "select code from c"); } catch (e) { sendToFront("error", e.message); }
  closeDb(db);
}

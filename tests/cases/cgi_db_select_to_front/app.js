var bind_count = 0;
function main() {
  var db = openDb("sqlite", lib, file);
  execute(db, "create table t (n integer, s text, f)");
  execute(db, "insert into t values (1, 'a', 2.5), (2, 'b', NULL), (3, '', 'x y')");
  // Integers 'N' + length, floats 'a' + length, texts counted, NULL and "" as 10.
  selectToFront(db, "rows", "select n, s from t where n < 3 order by n");
  sendToFront("count", selectToFront(db, "all", "select n, s, f from t order by n"));
  sendToFront("none", selectToFront(db, "none", "select n, s from t where n > 5"));
  selectHashToFront(db, "h", "select 1 as a, 'x' as b");
  selectHashToFront(db, "named rows", "select n as \"the number\", s as 日本 from t where n > 5");
  // More than 1024 bytes of cells: the overflow blocks, then the rest.
  execute(db, "create table m (i integer, s text)");
  var many = [];
  for (var i = 0; i < 300; i++) many.push([i, "text " + i]);
  execute(db, "insert into m values (:1, :2)", many);
  sendToFront("many", selectToFront(db, "many", "select i, s from m order by i"));
  // A 1500-byte Japanese text cell and a 2000-byte one.
  var jp = "";
  for (var i = 0; i < 500; i++) jp += "日";
  selectToFront(db, "jp", "select :jp, :{jp + jp.substring(0, 166) + 'ab'}");
  // A failing query prints nothing; the script goes on.
  try { selectToFront(db, "bad", "select nothing from t"); } catch (e) { sendToFront("error", e.message); }
  try { selectHashToFront(db, 5, "select 1"); } catch (e) { sendToFront("error", e.message); }
  try { selectToFront(db, "x", 5); } catch (e) { sendToFront("error", e.message); }
  try { selectToFront(db, "x", "select :1"); } catch (e) { sendToFront("error", e.message); }
  // The name is encoded before the binds are evaluated.
  try { selectToFront(db, jp.substring(0, 120), "select :{bind_count++}"); } catch (e) { sendToFront("error", e.message); }
  sendToFront("binds", bind_count);
  closeDb(db);
}

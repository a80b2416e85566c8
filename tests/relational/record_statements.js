// record_hash name to id; closeDb of the Connection in use refused in
// every row of record_map.
function record_statements() {
  execute(c, "insert into t(id, name) values(1, '東京'), (2, 'abc')");
  console.log(record_hash(c, "select name, id from t order by id"));
  record_map(c, "select id from t order by id",
             "try { closeDb(c); } catch (e) { console.log(code(e), ' ', %1); }");
}

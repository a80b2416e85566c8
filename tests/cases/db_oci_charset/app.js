var db, v;
function main() {
  db = openDb("oracle", lib, login);
  // select passes the client's bytes on; sql_aggregate reads them as the
  // ANSI code page.
  var rows = select(db, "select v from j");
  v = rows[0][0];
  console.log(v.length);
  execute(db, "insert into out values (:v)");
  console.log(sql_aggregate(db, "select k, v from j", {key: 1, value: 2}));
  console.log(sql_aggregate(db, "select v, k from j", {value: 1, count: 2}));
  closeDb(db, "commit");
}

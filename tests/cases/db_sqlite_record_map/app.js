var db, sum = 0, seen, outer;
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function rows_until(stop) {
  record_map(db, "select n from t order by n", "if (%1 == stop) return 'returned at ' + %1; console.log('row ', %1);");
  return "no return";
}
function main() {
  db = openDb("sqlite", lib, file);
  execute(db, "create table t (code text, n integer)");
  execute(db, "insert into t values ('a', 1), ('b', 2), ('c', 3)");
  // Column 2 of every row; "%0" is the whole row.
  console.log(record_map(db, "select code, n from t", "sum += %2;"), " ", sum);
  record_map(db, "select code, n from t order by n", "console.log(%0, ' ', typeof %0);");
  // A '%' inside quotes stays; a column past the row fails at the first row only.
  record_map(db, "select code from t where n = 1", "console.log('100%', ' ', %1);");
  t(function () { return record_map(db, "select code, n from t", "console.log(%3);"); });
  t(function () { return record_map(db, "select code, n from t where n > 10", "console.log(%3);"); });
  t(function () { return record_map(db, "select code, n from t", "console.log(%x);"); });
  t(function () { return record_map(db, "select code, n from t", "  ;  "); });
  t(function () { return record_map(db, "select code, n from t", 5); });
  t(function () { return record_map(db, "select code, n from t", "console.log(%99999999999999999999);"); });
  // Nested: the inner row hides the outer one.
  record_map(db, "select n from t where n < 3 order by n",
             "outer = %1; record_map(db, 'select code, n * 10 from t where n = :outer', 'console.log(\"inner \", %0);'); console.log('outer ', %0);");
  // return, break and continue leave the query; the jump goes on.
  console.log(rows_until(2));
  for (var i = 0; i < 3; i++) {
    record_map(db, "select n from t order by n", "if (%1 == 2) break; console.log('break ', i, ' ', %1);");
    console.log("not reached");
  }
  for (var i = 0; i < 2; i++) {
    record_map(db, "select n from t order by n", "if (%1 == 2) continue; console.log('continue ', i, ' ', %1);");
    console.log("not reached either");
  }
  // A row kept by the text outlives the query.
  record_map(db, "select code, n from t where n = 3", "seen = %0;");
  console.log(seen);
  // A throw caught outside: the statement is finalized, the transaction open.
  try {
    record_map(db, "select n from t order by n", "outer = 'x' + %1; execute(db, 'insert into t values (:outer, 9)'); if (%1 == 2) throw 'thrown at ' + %1;");
  } catch (e) {
    console.log("caught ", e);
  }
  // closeDb of the Connection whose query runs is refused; every row still comes.
  record_map(db, "select n from t order by n", "try { closeDb(db); } catch (e) { console.log(%1, ' ', e.message); }");
  closeDb(db, "commit");
  db = openDb("sqlite", lib, file);
  console.log(select(db, "select code from t where n = 9 order by code"));
  closeDb(db);
}

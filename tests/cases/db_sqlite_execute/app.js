var db, called = 0;
function f() { called++; return "f"; }
function t(g) { try { console.log(g()); } catch (e) { console.log(e.message); } }
function main() {
  db = openDb("sqlite", lib, file);
  // Without placeholders the whole text runs, its rows ignored.
  console.log(execute(db, "create table t (a, b); create table u (n integer)"));
  console.log(execute(db, "values (1)"));
  // Variables, expressions and bind rows.
  var x = 5, s = "five";
  console.log(execute(db, "insert into t values (:x, :s)"));
  console.log(execute(db, "insert into t values (:{x * 2}, :{s + '!', s})"));
  console.log(execute(db, "insert into t values (:1, :2)", [1, "a"]));
  console.log(execute(db, "insert into t values (:1, :2)", [[2, "b"], [3, "c"]]));
  console.log(execute(db, "insert into t values (:2, :x)", [[6, "f"], [7, "g"]]));
  console.log(execute(db, "insert into t values (:1, :2)", []));
  console.log(execute(db, "update t set b = :s where a > :1", [[4]]));
  // Bind texts: numbers, constants, the empty String as NULL, "0" as text.
  console.log(execute(db, "insert into t values (:1, :2)", [[1.25, 3.0], [1e-11, null], [undefined, true], ["", "0"]]));
  t(function () { return execute(db, "insert into t values (:1, :2)", [[1], 2]); });
  t(function () { return execute(db, "insert into t values (:1, :2)", 5); });
  t(function () { return execute(db, "insert into t values (:1, :3)", [[1, 2]]); });
  t(function () { return execute(db, "insert into t values (:1)"); });
  t(function () { return execute(db, "insert into t values (:{new Date()}, 1)"); });
  t(function () { return execute(db, "select * from t"); });
  t(function () { return execute(db, 5); });
  t(function () { return execute(db, "insert into t values (:)"); });
  // Statements that return rows, and SQLite's own failures.
  t(function () { return execute(db, "values (:{1})"); });
  t(function () { return execute(db, "values (:1)", [[1]]); });
  t(function () { return execute(db, "insert into nowhere values (1)"); });
  t(function () { return execute(db, "insert into nowhere values (:{1})"); });
  t(function () { return execute(db, "insert into nowhere values (:1)", [[1]]); });
  t(function () { return execute(db, "insert into t values (1, 2, 3)"); });
  // SQL's quote rules: a doubled quote is no way out of a literal.
  console.log(execute(db, "insert into t values ('it''s :{f()}', 'x\\' || ':{f()}')"), " ", called);
  // A line comment ends at its line end.
  execute(db, "insert into u values (1); insert into u values (2); insert into u values (3)");
  console.log(execute(db, "delete from u -- the old ones\n  where n < 2"));
  // Integers at the edges of 32 bits and past them.
  console.log(execute(db, "insert into u values (:1)", [[2147483647], [-2147483647 - 1], ["2147483648"], ["5000000000"]]));
  closeDb(db, "commit");
}

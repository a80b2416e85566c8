var c, x = 4, a, b, h, wide;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
// A return from the record_map text ends the query and the function.
function first_rows() {
  record_map(c, "select id from t order by id", "if (%1 == 2) return 'left'; console.log(%0)");
  console.log("not reached");
}
function main() {
  c = openDb("pgsql", lib, server + ";pwd=" + password);
  // The driver text: blanks squeezed, "::" kept, $1 $2 $3 in text order.
  console.log(select(c, "select  current_query(),\n\t:x::int4 + :{x * 10}::int4 + :x::int4"));
  // int4 an Integer, float4 a Float, other types their text.
  console.log(select(c, "select 7::int4, 2.5::float4, 5000000000::int8, 1.50::numeric, 0.25::float8, true, " +
                        "date '2026-12-19', 3::int2, 'abc'::text"));
  // NULL is undefined in each NULL row, never a value left over.
  console.log(select(c, "select i, case when i % 2 = 0 then null else i * 10 end, " +
                        "case when i % 2 = 1 then null else 'v' || i end from generate_series(1, 4) i"));
  console.log(select(c, "select 1 where 4 = :x::int4"));
  console.log(selectExists(c, "select 1 where false"), " ", selectExists(c, "select 1"));
  console.log(selectHash(c, "select 1 as a, null as b, 'x' as \"Mixed Name\""));
  // selectInto: one row into the targets; a column count other than the
  // targets' even without a row, and a second row, raise.
  console.log(selectInto(c, "select 5, 'five'", a, b), " ", a, " ", b);
  console.log(selectInto(c, "select 6, 'six' where false", a, b), " ", a, " ", b);
  t(function () { selectInto(c, "select 1, 2 where false", a); });
  t(function () { selectInto(c, "select i, i from generate_series(1, 2) i", a, b); });
  // 256 columns are read; 257 raise.
  wide = "select 0";
  for (var i = 1; i < 256; i++) wide += ", " + i;
  var row = select(c, wide)[0];
  console.log(row.length, " ", row[255]);
  t(function () { select(c, wide + ", 256"); });
  // record_hash and record_map.
  execute(c, "create table t(id int4, name varchar(20))");
  execute(c, "insert into t values(:1, :2)", [[1, "東京"], [2, "abc"]]);
  execute(c, "insert into t values(3, null)");
  h = record_hash(c, "select name, id from t order by id");
  console.log(h);
  record_map(c, "select id, name from t order by id", "console.log(%1, ' ', %2)");
  first_rows();
  // The aggregate: keys, NULL keys, numeric text summed.
  execute(c, "create table s(k varchar(5), n numeric, f float4, i int4)");
  execute(c, "insert into s values('a', 1.25, 0.5, 1), ('a', 2, 1.5, 2), (null, 3, 2.5, 3), ('b', null, null, null)");
  console.log(sql_aggregate(c, "select k, n, f, i from s order by k", {key: 1, sum: 2, max: 3, min: 4, count: 0}));
  console.log(sql_aggregate(c, "select k, i, n from s where k is not null order by k, i", {key: 1, group: 2, sum: 3}));
  console.log(sql_aggregate(c, "select k, n from s where k = :{'zz'}", {key: 1, sum: 2}));
  // A parameter is varchar: compared with int4 it needs a cast. The error
  // aborts the transaction.
  t(function () { select(c, "select 1 where 1 = :x"); });
  t(function () { sql_aggregate(c, "select k from s", {count: 0}); });
  closeDb(c);
}

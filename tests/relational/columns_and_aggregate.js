// 257 columns; sql_aggregate of keys, sums and counts, and of sums alone
// over no row.
var wide;
function columns_and_aggregate() {
  wide = "select 0";
  for (var i = 1; i < 257; i++) wide += ", " + i;
  t(function () { select(c, wide); });
  execute(c, "insert into t(id, name) values(1, 'a'), (2, 'a'), (3, 'b'), (4, null)");
  console.log(sql_aggregate(c, "select name, id from t order by name nulls first", {key: 1, sum: 2, count: 0}));
  console.log(sql_aggregate(c, "select id from t where id = 99", {sum: 1}));
}

function main() {
  var db = openDb("pgsql", lib, server + ";pwd=" + password);
  execute(db, "create table u(a integer, b varchar(10))");
  execute(db, "insert into u values (1, 'a'), (2, 'b')");
  selectToFront(db, "rows", "select a, b from u order by a");
  selectHashToFront(db, "h", "select a, b from u where a = :{1}::int4");
  // int4 'N', float4 'a', other types counted texts; NULL in each NULL row "10".
  selectToFront(db, "types", "select 7::int4, 2.5::float4, 5000000000::int8, 1.50::numeric, ''::text");
  sendToFront("count", selectToFront(db, "nulls",
      "select case when i % 2 = 0 then null else i end, case when i % 2 = 1 then null else 'v' end " +
      "from generate_series(1, 4) i"));
  sendToFront("none", selectToFront(db, "none", "select a from u where a > 5"));
  selectHashToFront(db, "named", "select 1 as \"the number\", 2 as 日本");
  // A 1500-byte Japanese cell.
  var jp = "";
  for (var i = 0; i < 500; i++) jp += "日";
  selectToFront(db, "jp", "select :jp");
  try { selectToFront(db, "bad", "select nothing from u"); } catch (e) { sendToFront("error", e.message); }
  closeDb(db);
}

// The front selects of two rows.
function front_selects() {
  execute(c, "create table u(a integer, b varchar(10))");
  execute(c, "insert into u values(1, 'a'), (2, 'b')");
  selectToFront(c, "rows", "select a, b from u order by a");
  selectHashToFront(c, "h", "select a, b from u where a = 1");
  execute(c, "drop table u");
}

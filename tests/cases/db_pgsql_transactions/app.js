var c, d, e;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function open() { return openDb("pgsql", lib, server + ";pwd=" + password); }
function main() {
  c = open();
  execute(c, "create table t(note varchar(20))");
  closeDb(c, "commit");
  // A commit is seen from another connection; a rollback keeps nothing.
  c = open();
  d = open();
  execute(c, "insert into t values('committed')");
  console.log(select(d, "select count(*) from t"));
  closeDb(c, "Commit");
  console.log(select(d, "select note from t"));
  execute(d, "insert into t values('rolled back')");
  closeDb(d, "r");
  // A deferred check fails at the commit: 4130 with the server's message,
  // and the Connection is closed.
  c = open();
  execute(c, "create table p(id int primary key); " +
             "create table ch(pid int references p(id) deferrable initially deferred)");
  execute(c, "insert into ch values(7)");
  t(function () { closeDb(c, "commit"); });
  t(function () { select(c, "select 1"); });
  t(function () { closeDb(c); });
  // Sixteen open; the seventeenth is refused before its connect.
  var all = [];
  for (var i = 0; i < 16; i++) all.push(open());
  t(function () { open(); });
  for (var i = 0; i < 16; i++) closeDb(all[i]);
  // Left open: rolled back when the run ends.
  e = open();
  execute(e, "insert into t values('left open')");
  console.log(select(e, "select count(*)::int4 from t"));
}

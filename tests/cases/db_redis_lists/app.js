var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function closes() { closeDb(c); return "a"; }
function range(key) { return redis_command(c, "LRANGE %1 0 -1", [[key]]); }
function main() {
  c = openDb("redis", lib, url);
  // redis_lremove: the first occurrence of each value, in order.
  t(function () { return redis_lremove(c, "l2", ["a", "b"]); });
  t(function () { return range("l2"); });
  t(function () { return redis_lremove(c, "l2", "c"); });
  t(function () { return redis_lremove(c, "l2", []); });
  t(function () { return range("l2"); });
  t(function () { return redis_lremove(c, "str", "x"); });
  t(function () { return redis_lremove(c, "k".repeat(3072), "a"); });
  t(function () { return redis_lremove(c, "l2", "v".repeat(3072)); });
  t(function () { return redis_lremove(c, "l2", ["a", 5]); });
  t(function () { return redis_lremove(c, "", "a"); });
  t(function () { return redis_lremove(c, "l2", ""); });
  t(function () { return redis_lremove(c, "l2", null); });
  t(function () { return redis_lremove(5, "l2", "a"); });
  // redis_linsert: a sorted merge into an ascending list.
  t(function () { return redis_linsert(c, "list", ["a", "c", "e"]); });
  t(function () { return range("list"); });
  t(function () { return redis_linsert(c, "list", "c"); });
  t(function () { return redis_linsert(c, "list", ["bb", "f", "ba", "0", "d"]); });
  t(function () { return range("list"); });
  t(function () { return redis_linsert(c, "list", []); });
  t(function () { return redis_linsert(c, "fresh", ["y", "x"]); });
  t(function () { return redis_linsert(c, "spaced", ["x\"y", "a b"]); });
  t(function () { return range("fresh"); });
  t(function () { return range("spaced"); });
  t(function () { return redis_linsert(c, "str", "a"); });
  t(function () { return redis_linsert(c, "k".repeat(3072), "a"); });
  t(function () { return redis_linsert(c, "list", "v".repeat(65534)); });
  t(function () { return redis_linsert(c, "list", ["a", 5]); });
  t(function () { return redis_linsert(c, "list", [""]); });
  t(function () { return redis_linsert(c, "list", 5); });
  t(function () { return redis_linsert(c, "big", ["x".repeat(40000), "y".repeat(40000)]); });
  t(function () { return redis_linsert(5, "list", "a"); });
  // A closed Connection.
  t(function () { return redis_lremove(c, "l2", closes()); });
  c = openDb("redis", lib, url);
  t(function () { return redis_linsert(c, "list", closes()); });
}

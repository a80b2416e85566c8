var c, s, host;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  // Connect texts, read before any library is bound.
  t(function () { return openDb("redis", lib, "127.0.0.1/6379"); });
  t(function () { return openDb("redis", lib, "redis://127.0.0.1"); });
  host = "h";
  while (host.length < 128) host += "h";
  t(function () { return openDb("redis", lib, "redis://" + host + "/6379"); });
  t(function () { return openDb("redis", lib, "redis://127.0.0.1/6379?db=1"); });
  t(function () { return openDb("redis", lib, "redis://127.0.0.1/65536"); });
  t(function () { return openDb("redis", lib, "redis://127.0.0.1/x"); });
  t(function () { return openDb("redis", lib, "redis://127.0.0.1/99999999999999999999"); });
  // Libraries: blank, missing, without the entry points, a second part
  // without them; then the right one binds and stays bound.
  t(function () { return openDb("redis", "  ", url); });
  t(function () { return openDb("redis", "/no/such/lib.so", url); });
  t(function () { return openDb("redis", "libm.so.6", url); });
  t(function () { return openDb("redis", lib + ";libm.so.6", url); });
  c = openDb("Redis", lib, url);
  console.log(typeof c, " ", c instanceof Connection);
  // Bound once: a later library text is not read.
  console.log(closeDb(openDb("redis", "/no/such/lib.so", url)));
  // No server: an empty port reads as 0.
  t(function () { return openDb("redis", lib, "redis://127.0.0.1/"); });
  // The scheme is not read.
  console.log(closeDb(openDb("redis", lib, "tcp://127.0.0.1/" + port)));
  console.log(redis_command(c, "PING"));
  // Closed, a second close, and Connections of other kinds or none.
  closeDb(c);
  t(function () { return redis_command(c, "PING"); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", [1]); });
  t(function () { return closeDb(c); });
  s = openDb("sqlite", "libsqlite3.so.0", ":memory:");
  t(function () { return redis_command(s, "PING"); });
  t(function () { return redis_execute(s, "RPUSH l", "%1", [1]); });
  t(function () { return redis_command("c", "PING"); });
  t(function () { return execute(openDb("redis", lib, url), "delete from t"); });
  // Left open: freed when the run ends.
  c = openDb("redis", lib, url);
  console.log(redis_command(c, "ECHO left"));
}

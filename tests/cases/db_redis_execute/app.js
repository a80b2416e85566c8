var c, values, rows;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("redis", lib, url);
  // 120 values: commands of 1, 50, 50 and 19 values.
  values = [];
  for (var i = 0; i < 120; i++) values.push(i);
  console.log(redis_execute(c, "RPUSH list", "%1", values), " ", redis_command(c, "LLEN list"));
  // Rows, and flat values at every marker.
  redis_execute(c, "HSET h", "%1 %2", [["f1", "a b"], ["f2", 2.50], ["f3", [1, "x"]]]);
  console.log(redis_command(c, "HGETALL h"));
  redis_execute(c, "MSET", "k:%1 %1", ["a", "b c"]);
  console.log(redis_command(c, "MGET k:a 'k:b c'"));
  // Batches end when their text reaches 2048 bytes.
  values = [];
  for (var i = 0; i < 30; i++) values.push(("" + (100 + i)).repeat(33) + "x");
  redis_execute(c, "RPUSH cut", "%1", values);
  console.log(redis_command(c, "LLEN cut"));
  // An ERROR reply raises; the batches before it stay done.
  redis_command(c, "SET s x");
  t(function () { return redis_execute(c, "RPUSH", "%1 %2", [["l", "1"], ["s", "2"], ["l", "3"]]); });
  console.log(redis_command(c, "LRANGE l 0 -1"));
  // 64512 bytes of batch text are sent, 64513 are not.
  redis_execute(c, "SET big", "%1", ["y".repeat(64504)]);
  console.log(redis_command(c, "STRLEN big"));
  t(function () { return redis_execute(c, "SET big", "%1", ["y".repeat(64505)]); });
  // The codes of the statement.
  t(function () { return redis_execute(c, "RPUSH l", "x", [1]); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", 1); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", []); });
  t(function () { return redis_execute(c, 5, "%1", [1]); });
  t(function () { return redis_execute(c, "RPUSH l", "%1 %2", [1]); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", [[1], 2]); });
  t(function () { return redis_execute(c, "RPUSH l", "%2", [[1]]); });
  t(function () { return redis_execute(c, "RPUSH l", "%", [[1]]); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", [1, [2]]); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", [null]); });
  t(function () { return redis_execute(c, "RPUSH l", "%1", [[[null]]]); });
  t(function () { return redis_execute(c, "RPUSH l", "'%1", [1]); });
  t(function () { return redis_execute(c, "RPUSH 'l", "%1", [1]); });
  console.log(redis_command(c, "LRANGE l 0 -1"));
}

var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("redis", lib, url);
  // STRING, NIL, STATUS, INTEGER (its low 32 bits), ARRAY, nested ARRAY.
  console.log(redis_command(c, "SET k v"), " ", redis_command(c, "GET k"), " ", redis_command(c, "GET none"));
  console.log(redis_command(c, "SET n 5000000000"), " ", redis_command(c, "INCRBY m 5000000000"), " ", redis_command(c, "DECRBY n 10000000000"));
  redis_command(c, "RPUSH l a 'b c' \"\"");
  console.log(redis_command(c, "LRANGE l 0 -1"), " ", redis_command(c, "LRANGE none 0 -1"));
  redis_command(c, "HSET h f 1 g two");
  console.log(redis_command(c, "HGETALL h"));
  console.log(redis_command(c, "SCAN 0 MATCH h COUNT 100"));
  // EXEC: STATUS elements are undefined; an ERROR element raises 6140.
  console.log(redis_command(c, ["MULTI", "SET a 1", "INCR a", "EXEC"]));
  t(function () { return redis_command(c, ["MULTI", "INCR k", "EXEC"]); });
  // ERROR replies: the server's text.
  t(function () { return redis_command(c, "INCR k"); });
  t(function () { return redis_command(c, "NOSUCH x"); });
  // A list raises at its first ERROR, the commands before it done.
  t(function () { return redis_command(c, ["SET before 1", "LPUSH k x", "SET after 1"]); });
  console.log(redis_command(c, "EXISTS before after"));
  // The server goes away: no reply, and the run goes on.
  console.log(redis_command(c, "QUIT"));
  t(function () { return redis_command(c, "GET k"); });
  t(function () { return redis_command(c, "AUTH someone secret-word"); });
  console.log("still running");
}

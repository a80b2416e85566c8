// 100,000 SET commands, each its own round trip, as redis-benchmark -t set sends them.
function main() {
  var c = openDb("redis", redis_library, redis_url);
  for (var i = 0; i < 100000; i++) redis_command(c, "SET key:__rand_int__ xxx");
  closeDb(c);
}

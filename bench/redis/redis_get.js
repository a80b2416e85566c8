// 100,000 GET commands, each its own round trip, as redis-benchmark -t get sends them.
function main() {
  var c = openDb("redis", redis_library, redis_url);
  var value;
  for (var i = 0; i < 100000; i++) value = redis_command(c, "GET key:__rand_int__");
  console.log(value);
  closeDb(c);
}

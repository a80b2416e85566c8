// 100,000 values pushed with redis_execute (in RPUSH commands of up to 50).
function main() {
  var values = [];
  for (var i = 0; i < 100000; i++) values.push(i);
  var c = openDb("redis", redis_library, redis_url);
  redis_execute(c, "RPUSH bench:list", "%1", values);
  console.log(redis_command(c, "LLEN bench:list"));
  closeDb(c);
}

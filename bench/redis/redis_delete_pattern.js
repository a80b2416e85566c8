// redis_delete of the 100,000 keys a pattern names (DEL commands of about
// 61,441 bytes each).
function main() {
  var c = openDb("redis", redis_library, redis_url);
  redis_delete(c, "bench:d:[bench:dids]");
  console.log(redis_command(c, "EXISTS bench:d:100000"));
  closeDb(c);
}

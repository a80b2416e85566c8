// redis_get over a 10,000-key pattern, 10 times: 100,000 keys, each one GET.
function main() {
  var c = openDb("redis", redis_library, redis_url);
  var rows;
  for (var i = 0; i < 10; i++) rows = redis_get(c, "bench:k:[bench:ids]", [2, "value"]);
  console.log(rows.length);
  closeDb(c);
}

// 10000 keys of 100 bytes: each DEL text is sent once it has reached
// 61441 bytes, so 609 keys go in each DEL and 17 DEL commands delete them.
var c, ids = [];
function del_calls() {
  var info = redis_command(c, "INFO commandstats");
  var at = info.indexOf("cmdstat_del:calls=");
  return info.substring(at, info.indexOf(",", at));
}
function seed() {
  redis_execute(c, "MSET", "k:%1 v", ids);
  redis_command(c, "CONFIG RESETSTAT");
  return redis_command(c, "DBSIZE");
}
function main() {
  c = openDb("redis", lib, url);
  for (var i = 0; i < 10000; i++) ids.push("x".repeat(89) + (100000000 + i));
  console.log(ids[0].length + 2);
  redis_execute(c, "RPUSH ids", "%1", ids);
  console.log(seed());
  redis_delete(c, "k:[ids]");
  console.log(del_calls() + ", keys left: " + redis_command(c, "DBSIZE"));
  console.log(seed());
  redis_delete(c, "k:%1", ids);
  console.log(del_calls() + ", keys left: " + redis_command(c, "DBSIZE"));
  console.log(redis_keys(c, "k:%1", ids).length + " " + (redis_keys(c, "k:[ids]")[9999] == "k:" + ids[9999]));
}

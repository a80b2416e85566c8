var c;
function main() {
  c = openDb("redis", lib, url);
  console.log(redis_command(c, "ACL WHOAMI"), " ", redis_command(c, "SET k v"));
}

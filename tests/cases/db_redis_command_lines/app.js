var a, b;
function main() {
  // Both Connections send the lines: database 3, a quoted argument.
  a = openDb("redis", lib, url);
  b = openDb("redis", lib, url);
  console.log(redis_command(a, "SET k one"), " ", redis_command(b, "GET k"), " ", redis_command(b, "GET \"q k\""));
  closeDb(a);
  closeDb(b);
}

var c;
function main() {
  // Bound from the first part, then again from the second.
  c = openDb("redis", " libhiredis.so.0.14 ; libhiredis.so ", url);
  console.log(redis_command(c, "ECHO bound"));
}

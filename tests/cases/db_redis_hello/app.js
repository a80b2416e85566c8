function main() {
  // hiredis 0.14 reads no RESP3 reply: the line gets none.
  try { openDb("redis", lib, url); } catch (e) { console.log(e.message); }
  console.log("still running");
}

var c;
function main() {
  // The refused line fails the openDb: later writes never reach database 0.
  try { c = openDb("redis", lib, url); } catch (e) { console.log(e.message); }
  console.log(c);
}

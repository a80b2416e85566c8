var c;
function main() {
  c = openDb("mongo", lib, uri);
  // A malformed literal is the parser's error, which no try catches.
  try {
    mongo_insert(c, "t", "{a: %1", [[1]]);
  } catch (e) {
    console.log("caught: ", e.message);
  }
  console.log("not reached");
}

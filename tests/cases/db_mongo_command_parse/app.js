var c;
function main() {
  c = openDb("mongo", lib, uri);
  // The reply's JSON text holds a double the literal reader does not take:
  // the reader's own error, which no try catches.
  try {
    mongoc_read_command(c, {find: "t"});
  } catch (e) {
    console.log("caught: ", e.message);
  }
  console.log("not reached");
}

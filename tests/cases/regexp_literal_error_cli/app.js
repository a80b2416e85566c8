function main() {
  console.log("never");
}
var bad = /x(ab)*/;

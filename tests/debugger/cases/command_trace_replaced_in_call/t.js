function plus(a, b) {
  var c = a + b;
  return c;
}
function main() {
  console.log(plus(2, 5));
}

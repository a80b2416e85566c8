function add(a, b) {
  return a + b;
}
function main() {
  var s = "x";
  console.log(add(1, 2));
  console.log(add(s, "y"));
}

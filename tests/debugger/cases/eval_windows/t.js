var early = "e";
function f(p) {
  var q = p + 1;
  late = 7;
  other = 8;
  q = q + 1;
  console.log(early, late, other, q, m);
}
function main() {
  var m = 10;
  f(m);
}

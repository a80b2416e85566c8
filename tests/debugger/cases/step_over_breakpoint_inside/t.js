function twice(v) {
  var r = v;
  return r + v;
}
function main() {
  var x = 1;
  x = twice(x);
  x = twice(x) + 1;
  x = twice(x);
  console.log(x);
}

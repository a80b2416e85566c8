function inner(v) {
  var w = v + 1;
  return w * 2;
}
function main() {
  var x = 1;
  x = inner(x);
  x = inner(x);
  x = x + 1;
  x = inner(x);
  console.log(x);
}

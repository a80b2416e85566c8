function main() {
  var n = 0;
  n = n + 1;
  n = n + 2;
  n = n + 3;
  console.log(twice(n));
}


function twice(v) {
  var r = v * 2;
  return r;
}

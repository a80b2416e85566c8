function main() {
  var s = 0;
  for (var i = 0; i < 3; i++) {
    s = s + i;
  }
  var a = 0; var b = 0;
  a = 1; b = 2;
  console.log(s + a + b);
}

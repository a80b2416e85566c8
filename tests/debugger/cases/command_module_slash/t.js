function main() {
  var x = 1;
  x = x + 1;
  x = x + 2;
  x = x + 3;
  x = x + 4;
  console.log(x);
}

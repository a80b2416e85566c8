function main() {
  var n = 1;
  n = n + 1;
  n = n + 2;
  console.log(n);
}

function f() { return 1; }
function main() {
  var x = 1;
  x = x + 1;
  x = x + 2;
  x = x + 3;
  console.log(x);
}

// a line breakpoint at line 10 stops before its first step point
function main() {
  var a = 1;
  var b = 2;
  var c = 0;
  a = a + 1;
  b = b + 1;
  c = a;
  c = c + b;
  c = c * 10;
  console.log(c);
}

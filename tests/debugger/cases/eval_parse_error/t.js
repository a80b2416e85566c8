function F() { this.k = 1; }
function g() { return 1; }
function f(a, b) {
  var s = "text";
  a = a + 0;
  console.log(a, b);
}
function main() {
  f(1, 2);
}

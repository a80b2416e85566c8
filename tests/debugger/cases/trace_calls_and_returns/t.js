function f(a, b) {
  return a + b;
}
function g(s) {
  console.log(s);
}
function h() {
  return;
}
function main() {
  f(1, 2);
  g("text");
  h();
}

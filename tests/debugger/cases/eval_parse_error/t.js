function h(a, b) {
  return a * b;
}
function main() {
  console.log(h(3, 4));
}

function main() {
  var n = -1;
  return "ab".repeat(n);
}

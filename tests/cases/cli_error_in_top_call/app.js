var n = 1;
function main() {
  n();
}

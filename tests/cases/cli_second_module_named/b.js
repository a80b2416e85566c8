
function main() {
  n();
}

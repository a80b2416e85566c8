function main() {
  console.log(b());
}

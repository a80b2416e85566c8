function main() {
  console.log("client " + b());
}

function main() {
  console.log("cli");
}

function main() {
  console.log("dir");
}

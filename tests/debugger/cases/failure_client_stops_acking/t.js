function main() {
  console.log("dir");
  console.log("not sent");
}

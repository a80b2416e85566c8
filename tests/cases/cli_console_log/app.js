function main() {
  console.log("hi ", who);
}

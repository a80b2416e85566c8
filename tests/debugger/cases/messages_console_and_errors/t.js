function main() {
  console.log("dir");
  console.error("e");
  console.log("123456789");
  try {
    var x = missing + 1;
  } catch (e) {
    console.log("caught");
  }
}

function main() {
  try {
    eval("1 +");
  } catch (e) {
    console.log("caught");
  }
  console.log("after");
}

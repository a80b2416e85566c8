function main() {
  var k = "a";
  k = k + "b";
  console.log(k);
}

function f() {
  var s4 = "abcd";
  var long = s4.repeat(4091);
  var longer = long + "x";
  long = long + "";
  console.log(long.length, longer.length);
}
function main() {
  f();
}

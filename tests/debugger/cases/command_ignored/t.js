function main() {
  var t = "a";
  t = t + "b";
  t = t + "c";
  t = t + "d";
  console.log(t);
}

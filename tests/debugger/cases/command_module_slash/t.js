function main() {
  var y = [];
  y.push(1);
  y.push(2);
  y.push(3);
  console.log(y.length);
}

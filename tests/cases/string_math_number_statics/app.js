function main() {
  console.log(Math.abs(-3), " ", Math.floor(2.7), " ", Math.round(-2.5), " ", Math.ceil(2.1));
  console.log(Math.pow(2, 10), " ", Math.pow(2, -1), " ", Math.min(3, 1.5, 2), " ", Math.max(1, 1.0));
  console.log(Number.parseInt("  -0x1F "), " ", Number.parseInt("ff", 16), " ", Number.parseFloat(" 3.5abc"));
  console.log(Number.isInteger(4.0), " ", String.fromCharCode(72, 105), " ", String.fromCodePoint(26085));
  var r = Math.random();
  console.log(r >= 0 && r <= 1);
}

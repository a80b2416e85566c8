function main() {
  var d = Date(2024, 0, 31, 10, 0, 0);
  console.log(d.setMonth(1), " ", d);
  d.setDate(32);
  console.log(d);
  d.setHours(-1, 30, 15, 500);
  console.log(d, " ", d.getDay());
  try {
    d.setFullYear(1969);
  } catch (e) {
    console.log("caught ", e.name, " ", d);
  }
  console.log(d.setTime(1500), " ", d);
  d.setMilliseconds(1000);
}

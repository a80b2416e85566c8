function main() {
  var d = Date('2024-01-15 05:06:07.089');
  console.log(d);
  console.log(d.toString());
  console.log(d.toISOString(), " ", d.toUTCString());
  console.log(d.toDateString(), " ", d.toTimeString());
  console.log(Date(d.toISOString()), " ", d.getTime());
  console.log(Date('Tue, 15 Jan 2024 10:30:00 GMT+0900'), " ", Date('15 Jan 2024 10:30:00 UTC'));
  console.log(Date(2024, 0, 31, 10, 0, 0, 250), " ", Date.UTC(2000), " ", Date.parse('2024-01-15 00:00:00.250'));
  console.log(d.getUTCFullYear(), "-", d.getUTCMonth() + 1, "-", d.getUTCDate(), " ", d.getUTCHours(), " ", d.getTimezoneOffset());
}

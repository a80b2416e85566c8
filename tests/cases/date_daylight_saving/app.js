function main() {
  var winter = Date('2024-01-15 12:00:00');
  var summer = Date('2024-07-15 12:00:00');
  console.log(winter, " ", winter.getTimezoneOffset(), " ", winter.toUTCString());
  console.log(summer, " ", summer.getTimezoneOffset(), " ", summer.toUTCString());
  console.log(summer.toString());
  winter.setMonth(6);
  console.log(winter, " ", winter.getUTCHours());
  console.log(Date('Jul 15 2024 16:00:00 GMT'), " ", Date.UTC(2024, 6, 15, 16));
}

function main() { sendToFront("ok", 1); }
var dbPassword = "hunter2";

var a = 42;
var b = "x y";
function main() {
  sendToFront(`a`);
  sendToFront(`b`);
  sendToFront(`c`);
}

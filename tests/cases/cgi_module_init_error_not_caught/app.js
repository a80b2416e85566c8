var n = 1;
try {
  n();
} catch (e) {
  console.log("caught");
}
function main() {}

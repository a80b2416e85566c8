// line 1: the TOP statement's line and the eval text's line
var g = 0;
function main() {
  console.log(eval("g + 1"));
}

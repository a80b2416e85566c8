// A first module: run it with  zolkcgi -e 'main()' examples/hello.js
function main() {
  var who = "world";
  console.log("hello, " + who);
}

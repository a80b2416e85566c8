// A first module. Module names are relative to MODULE_DIR of the ZOLK.config
// beside the program: with MODULE_DIR naming this folder, run it with
//   zolkcgi -e 'main()' hello.js
// (scripts/setup_and_example.sh does that). It prints: (L) "hello, world"
function main() {
  var who = "world";
  console.log("hello, " + who);
}

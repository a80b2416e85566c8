// Slashes inside RegExp literals open no comment; divisions and comments
// beside them keep working.
function main() {
  var s = "a/b//c";
  var a = 12;
  var b = 3;
  var c = 2;
  console.log(s.replaceAll(/\//g, "-"), " ", /a\/\/b/.test("a//b"), " ", s.split(/\//).length); // a comment
  var q = a / b / c; // after a division
  console.log(q, " ", a /* block */ / b, " ", s.replace(/b\/\//, "") /* and */ + "!");
  var r =
    /\/\//g;
  console.log(r.test(s), " ", typeof /x/, " ", s.search(/\/\//)); // the first pair
}

function main() {
  var re = /(\d+)-(?<m>\d+)/g;
  var m = re.exec("a12-345 6-7");
  console.log(m[0], " ", m["index"], " ", re.lastIndex, " ", m[2]);
  console.log("x1y22z".replaceAll(/(\d+)/g, "<$1>"), " ", "a,b,,c".split(","));
  console.log("The Fox".search(/fox/i), " ", re, " ", /a|b/gi.source);
  console.log("1x2x".matchAll(/(\d)x/g), " ", "abab".match(/b/g));
}

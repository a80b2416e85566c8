function main() {
  console.log("abc".padEnd(6, "12"), "|", "abc".padStart(5), "|", "7".padStart(3, "0"));
  var t = " \t x \r\n";
  console.log("[", t.trim(), "][", ("  a" + "b  ").trimStart(), "][", t.trimEnd(), "]");
  console.log(t.length);
}

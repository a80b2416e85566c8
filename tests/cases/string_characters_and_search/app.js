function main() {
  var s = "日本語abc";
  console.log(s.length, " ", s.charAt(1), " ", s.charCodeAt(0), " ", s.indexOf("a"));
  console.log(s.slice(-2), s.substring(4, 1), s.substr(1, 2));
  console.log("aaa".lastIndexOf("aa"), "abcabc".lastIndexOf("b", 3), "abcabc".indexOf("c", 3));
  console.log(s.includes("語a"), s.startsWith("本", 1), s.endsWith("語", 3));
  console.log("aBcé".toUpperCase(), "x".concat(1, [2]), "ab".repeat(3));
}

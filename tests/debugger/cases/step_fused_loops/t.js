function main() {
  var s = 0, t = 0;
  for (var i = 0; i < 2; i++) s += i;
  for (var j = 0; j < 2; j++) t = (t + j) | 0;
  var a = [3, 1, 2];
  a.sort(function (p, q) { return p - q; });
  console.log(s + t + a[0]);
}

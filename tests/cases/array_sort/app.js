var calls = 0;
function main() {
  var a = [], x = 12345.0;
  for (var i = 0; i < 2000; i++) { x = (x * 16807) % 2147483647; a.push(Math.floor(x / 1000)); }
  a.sort(function (p, q) { calls++; return p - q; });
  var ordered = true;
  for (var i = 1; i < a.length; i++) if (a[i - 1] > a[i]) ordered = false;
  console.log(a.length, " ", ordered, " ", calls < 2000 * 11, " ", a[0], " ", a[1999]);
  console.log([10, 9, 1, 'b', 'a'].sort().toString());
  var r = [3, 1, 2];
  try {
    r.sort(function (p, q) { throw 'stop'; });
  } catch (e) {
    console.log(e, " ", r.toString());
  }
  try {
    r.sort(function (p) { return 0; });
  } catch (e) {
    console.log(e.name);
  }
}

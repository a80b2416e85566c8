// Sorting with compare functions of the form `return a - b;`, which run
// without calling the function for numbers, and the values and bodies that
// must call it.
function show(x) { console.log("" + x); }
function sorted(a, f) {
  a.sort(f);
  return a.toString();
}
function main() {
  show(sorted([5, 3, 9, 1, 7, 3], function (p, q) { return p - q; }));
  show(sorted([5, 3, 9, 1, 7, 3], function (p, q) { return q - p; }));
  show(sorted([2.5, 1, -0.5, 2, 1.25], function (a, b) { return a - b; }));
  show(sorted([2147483647, -2147483648, 0, 5], function (a, b) { return a - b; }));
  show(sorted(["10", "9", 8, "7.5"], function (a, b) { return a - b; }));
  show(sorted([3, 1, 2], function (a, a) { return a - a; }));
  show(sorted([3, 1, 2], function (a, b) { return a - b - 0; }));
  show(sorted([0.1, 0.3, 0.2, 0.30000000000000004], function (x, y) { return x - y; }));
  try {
    sorted([3, "x", 1], function (a, b) { return a - b; });
  } catch (e) {
    show(e.message);
  }
  try {
    sorted([3, [1], 1], function (a, b) { return a - b; });
  } catch (e) {
    show(e.message);
  }
  var by = function (u, v) { return u - v; };
  var big = [];
  for (var i = 0; i < 50; i++) big.push((i * 37) % 50);
  big.sort(by);
  show(big[0] + " " + big[25] + " " + big[49]);
  var pair = [4, 2];
  pair.sort(by);
  nothing();
}

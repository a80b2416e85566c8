// for loops in the shapes that run without re-walking the tree, and the
// cases where they must fall back: other kinds, constants, shared values,
// names made while the loop runs, jumps and errors.
var g, h;
function show(x) { console.log("" + x); }
function main() {
  var s = 0;
  for (var i = 0; i < 10; i++) s += i;
  show(s);
  var n = 5;
  for (var i = n; i >= 0; --i) s += 2;
  show(s + " " + i);
  var f = 0.5;
  for (var k = 0.5; k < 3; k++) f += k;
  show(f + " " + k);
  var m = 1;
  for (var j = 0; j != 3; j++) m += 0.25;
  show(m);
  for (var t = "a"; t < "aaaa"; t += "a") s -= 1;
  show(t + " " + s);
  for (var j = 3; j > "1"; j--) s += 1;
  show(s);
  var w = 2147483646;
  for (var j = 0; j < 3; j++) w++;
  show(w);
  var acc = 2147483600;
  for (var j = 0; j < 100; j++) acc = (acc + j) | 0;
  show(acc);
  var x = 12;
  for (var j = 0; j < 4; j++) x = (x + j) & 6;
  show(x);
  for (var j = 0; j < 4; j++) x = (j + 5) ^ 3;
  show(x);
  try {
    const c = 1;
    for (var j = 0; j < 2; j++) c += 1;
  } catch (e) {
    show(e.message);
  }
  try {
    for (const q = 0; q < 2; q++) s += 1;
  } catch (e) {
    show(e.message + " " + s);
  }
  var i2 = 100;
  for (let i2 = 0; i2 < 3; i2++) s += i2;
  show(i2 + " " + s);
  for (g = 0; g < 4; g++) h = (g + g) | 0;
  show(g + " " + h);
  for (z = 0; z < 3; z++) y = (z + 1) | 0;
  show(z + " " + y);
  for (var j = 0; j < 3; j++) eval("var e" + j + " = j");
  for (var j = 0; j < 3; j++) eval("s += j");
  show(s);
  var a = 7, b = a;
  for (var j = 0; j < 3; j++) a += 1;
  show(a + " " + b);
  var p = 3, r = p;
  for (var j = 0; j < 3; j++) p = (p + 1) | 0;
  show(p + " " + r);
  var c2 = 0;
  for (var j = 0; j < 100; j++) {
    if (j == 5) break;
    if (j == 2) continue;
    c2 += j;
  }
  show(c2);
  var d = 0;
  for (var j = 0; j < 10; j++) d += (j, 1);
  show(d);
  var u = 1.5;
  for (var j = 0; j < 3; j++) u += "x";
  show(u);
  try {
    for (var j = 0; j < 2; j++) s += nothing;
  } catch (e) {
    show(e.message);
  }
  try {
    for (var j = 0; j < 2; j++) s = (s + "1") | 0;
  } catch (e) {
    show(e.message);
  }
  try {
    for (var j = 0; j < 3; j++) j = (j + missing) | 0;
  } catch (e) {
    show(e.message);
  }
  var big = 2147483647, wrapped = 0;
  for (var j = big - 2; j >= 0; j++) wrapped += 1;
  show(wrapped + " " + j);
  show(s);
  for (var j = 0; j < 3; j++) {
    let j = 10;
    s += j;
  }
  show(s);
  s = 0;
  for (var j = 0; j < 20; j += 3) s += j;
  show(s);
  var w2 = 0;
  while (w2 < 10) w2 += 3;
  show(w2);
  var k2 = 0;
  while (k2 != 5) {
    k2++;
    if (k2 == 3) continue;
    s += k2;
  }
  show(k2 + " " + s);
  do s += 1; while (s < 100);
  show(s);
  var f2 = 0.5;
  do f2 += 1; while (f2 < "3");
  show(f2);
  for (var j = 0; j < 3; j++) {
    while (s > 0) s -= 40;
  }
  show(s);
}
var top = 1, sum = 0;
while (top < 6) top++;
while (top < 12) sum += (top += 2);
do top += 1; while (top < 20);
show(top + " " + sum);

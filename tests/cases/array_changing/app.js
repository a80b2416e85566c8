function main() {
  var a = [];
  for (var i = 0; i < 1000; i++) a.push(i);
  console.log(a.length, " ", a.pop(), " ", a.shift(), " ", a.unshift(-1, -2), " ", a.length);
  var s = a.slice(1, 4);
  console.log(s.toString(), " ", a.slice(-2).toString());
  var t = a.splice(990);
  console.log(t.toString(), " ", a.length);
  a.splice(0, 995, 'p', 'q');
  console.log(a.toString(), " ", a.fill(0, -1).toString(), " ", [1, 2, 3, 4, 5].copyWithin(0, 3).toString());
  console.log([1, 2, 3].reverse().toString());
  var b = [5];
  b[3] = 6;
  b.push(7);
  b.unshift(4);
  console.log(b.toString(), " ", b.shift(), " ", b.pop(), " ", b.toString());
  try {
    [1, 2].splice(1, 0);
  } catch (e) {
    console.log(e.name);
  }
}

function main() {
  var a = [1, 2.5, 'x', [3, 'y']];
  console.log(a.toString(), " ", a.join(), " ", a.join(' | '));
  console.log(a.indexOf(2.5), a.indexOf('x'), a.lastIndexOf(1, -10), a.includes('y'));
  console.log(a.keys().toString(), " ", [1].concat([2, 3], a).length);
  var b = [10, 20];
  b[5] = 30;
  b['k'] = 40;
  console.log(b.toString(), " ", b.join('/'), " ", b.keys().toString(), " ", b.indexOf(30));
  try {
    a.join(5);
  } catch (e) {
    console.log(e.name);
  }
}

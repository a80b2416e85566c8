function Point(x, y) {
  this.x = x;
  this.y = y;
  this.scale = function (k) {
    return this.x * k;
  };
}
function main() {
  var p = new Point(2, 3);
  console.log(p.scale(10));
}

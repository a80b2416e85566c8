var out = "";
function Point(x, y) {
  this.x = x;
  this.y = y;
  this.sum = function () { return this.x + this.y; };
}
function main() {
  var p = new Point(2, 3);
  var h = {b: 1};
  h.set("a", [2]);
  h.delete("b");
  h.forEach(function (v, k, m) { out += k + ":" + v.length; });
  console.log([p.sum(), h.keys(), h.has("a"), h.toString(), out]);
  h.get(1);
}

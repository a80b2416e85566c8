function F(v) {
  this.v = v;
}
function main() {
  var h = new F(1);
  h.m = function (k) {
    return k + 1;
  };
  console.log(h.m(2));
}

var a = 42;
function main() {
  sendToFront('a');
  sendToFront("t", "日本");
  sendToFront("a", [1, [2], 'x']);
  sendToFront("plain", "AZaz09;,/?:@&=+$-_.*'()#");
  sendToFront("blank", "a b");
  sendToFront("f", 0.1);
  sendToFront("g", 1e20);
  sendToFront("n", -7);
  sendToFront("c", [true, false, null, NaN, undefined, "", 2.5]);
  sendToFront("h", {k: 1, s: "x y", in: {z: [3]}});
  var e = "";
  sendToFront(e);
  alertToFront(undefined);
  alertToFront("注意");
  try { var q = 1; q(); } catch (err) { alertToFront(err); }
}

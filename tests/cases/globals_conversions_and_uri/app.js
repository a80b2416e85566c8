function main() {
  console.log([Number("0x1A"), Number("-2.5"), new Number(), String([1, "a"])]);
  var q = encodeURIComponent("a b/é");
  var d = decodeURIComponent(q);
  console.log([q, d, decodeURI("%3B%41"), encodeURI("x/y#z w")]);
  console.log([Integer("12"), Float(), parseInt("ff", 16), Array(1, [2])]);
  console.log([eval("var t = 3; t * 2"), t]);
  try {
    Number("12px");
  } catch (x) {
    console.log("caught");
  }
}

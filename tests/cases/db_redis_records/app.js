var c, out;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function mapped(pattern, text) {
  out = new Array();
  var r = record_map(c, pattern, text);
  return [r, out];
}
// A local named value does not change what the bare name means in a column list.
function shadowed() {
  var value = 2;
  return redis_get(c, "user:{[1]}:name", [1, value]);
}
// Every way out of a record_map text leaves the locals around it as they were.
function thrown() {
  var before = "kept";
  out = new Array();
  try {
    record_map(c, "user:[ids]:name", "var inner = %1; if (%1 == '1') throw 'stop ' + %1 + ' ' + %#.length; out.push(%1);");
  } catch (e) {
    out.push(e);
  }
  out.push(before, typeof inner);
  try {
    record_map(c, "user:[ids]:name", "var inner = %1; out.push(%1); missing();");
  } catch (e) {
    out.push(e.message.substring(0, 15));
  }
  out.push(before, typeof inner);
  record_map(c, "user:[ids]:name", "out.push(%1);");
  out.push(before);
  return out;
}
function broken() {
  out = new Array();
  for (var i = 0; i < 3; i++) {
    record_map(c, "user:[ids]:name", "out.push(%1); if (%1 == '1') break;");
    out.push("after " + i);
  }
  for (var j = 0; j < 2; j++) {
    record_map(c, "user:[ids]:name", "if (%1 == '1') continue; out.push(%1);");
    out.push("after " + j);
  }
  out.push(i, j);
  return out;
}
function returned() {
  record_map(c, "user:[ids]:name", "if (%1 == '1') return 'returned ' + %$;");
  return "not returned";
}
function main() {
  c = openDb("redis", lib, url);
  // The bare name value names the key's value.
  t(function () { return redis_get(c, "user:[ids]:name", [1, value]); });
  t(function () { return redis_get(c, "user:[ids]:name", value); });
  t(function () { return redis_get(c, "user:[ids]:name", [value, "Value", "vALUE1"]); });
  t(shadowed);
  t(function () { return redis_get(c, ["user:[ids]:name", value]); });
  t(function () { return redis_get(c, "user:[ids]:name", [0]); });
  // record_hash: segment to value, value to segment, segment to segment.
  t(function () { return record_hash(c, "user:[ids]:name", 1); });
  t(function () { return record_hash(c, "user:[ids]:name", [value, 1]); });
  t(function () { return record_hash(c, "user:[ids]:name", ["VALUE", "1"]); });
  t(function () { return record_hash(c, "user:[ids]:name", [1, 2]); });
  t(function () { return record_hash(c, "user:[ids]:name", [value, value]); });
  t(function () { return record_hash(c, "user:[ids]:name", 0); });
  t(function () { return record_hash(c, "user:{[1,9]}:name", 1); });
  t(function () { return record_hash(c, "user:1:name", 2); });
  t(function () { return record_hash(c, "user:{[]}:name", 1); });
  // Its codes.
  t(function () { return record_hash(c, "user:[e]:name", [value, 1]); });
  t(function () { return record_hash(c, "k:[blank]", 1); });
  t(function () { return record_hash(c, "ids", 0); });
  t(function () { return record_hash(c, "user:[ids]:name"); });
  t(function () { return record_hash(c, "user:[ids]:name", "1"); });
  t(function () { return record_hash(c, "user:[ids]:name", [1]); });
  t(function () { return record_hash(c, "user:[ids]:name", [1, 2, 0]); });
  t(function () { return record_hash(c, "user:[ids]:name", 3); });
  t(function () { return record_hash(c, "user:[ids]:name", -1); });
  t(function () { return record_hash(c, "user:[ids]:name", [0, 1]); });
  t(function () { return record_hash(c, "user:[ids]:name", [1, 3]); });
  // record_map: %0 the first segment, %1 the second, %# the row, %$ the value.
  t(function () { return mapped("user:[ids]:name", "out.push([%0, %1, %2, %$]);"); });
  t(function () { return mapped("user:{[1,9]}:name", "out.push(%#, %$);"); });
  t(function () { return mapped("user:{[1]}:name", "out.push('%1', \"%1\", `%1`, %1);"); });
  t(function () { return mapped("user:{[1]}:name", "var n = %1; out.push(n + 1, typeof n);"); });
  t(function () { return mapped("user:{[1]}:name", ""); });
  t(function () { return typeof mapped("user:{[1]}:name", "1;")[0]; });
  t(function () { return mapped("user:1:name", "out.push(%$);"); });
  t(function () { return mapped("user:1:name", "out.push(%x);"); });
  t(function () { return mapped("user:1:name", "out.push(%%);"); });
  t(function () { return mapped("user:1:name", "out.push(%"); });
  t(function () { return mapped("user:1:name", 5); });
  t(function () { return mapped("ids", "out.push(%$);"); });
  t(function () { return mapped("user:{[1,2]}:name", "out.push(%1); undefinedFunction();"); });
  t(function () { return out; });
  // throw, break, continue and return out of the text.
  t(thrown);
  t(broken);
  t(returned);
  t(function () { return mapped("user:[ids]:name", "out.push(%1);"); });
  // A text that closes the Connection stops the walk at the next key.
  t(function () { return mapped("user:[ids]:name", "out.push(%1); closeDb(c);"); });
  t(function () { return out; });
}

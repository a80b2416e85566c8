var c, p = "sales:[shops]:[days]";
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function indexes(n) {
  var a = new Array();
  for (var i = 0; i < n; i++) a.push(1);
  return a;
}
function main() {
  c = openDb("redis", lib, url);
  // One row per shop; the key's direction orders the shops.
  t(function () { return redis_aggregate(c, p, {key: 1, sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: "+1", sum: "value"}); });
  t(function () { return redis_aggregate(c, p, {key: "-1", sum: "Value"}); });
  t(function () { return redis_aggregate(c, p, {sum: value, key: 1}); });
  // Groups in the order the days were first seen, or by their direction.
  t(function () { return redis_aggregate(c, p, {key: 1, group: 2, sum: value}); });
  t(function () { return redis_aggregate(c, p, {group: "-2", key: "+1", sum: value}); });
  t(function () { return redis_aggregate(c, p, {group: 2, sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: 1, group: 2, sum: value}, ["d2", ["d1"]]); });
  t(function () { return redis_aggregate(c, p, {key: [1, 2], count: 0}); });
  // A missing key counts in count, not in sum; the other functions.
  t(function () { return redis_aggregate(c, p, {key: 1, count: 1, sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: 1, max: value, min: value, average: value}); });
  t(function () { return redis_aggregate(c, p, {key: 1, total: value, total_count: 1}); });
  t(function () { return redis_aggregate(c, p, {total_count: 1}); });
  t(function () { return redis_aggregate(c, "n:[nums]", {sum: [1, 1], max: 1, count: 0}); });
  t(function () { return redis_aggregate(c, "sales:s1:[days]", {key: value, count: 0}); });
  t(function () { return redis_aggregate(c, "sales:s1:d1", {sum: value, count: 0}); });
  t(function () { return redis_aggregate(c, "sales:{[]}:[days]", {key: 1, sum: value}); });
  t(function () { return redis_aggregate(c, "sales:{[]}:[days]", {sum: value}); });
  // Its codes.
  t(function () { return redis_aggregate(c, p, {key: 1, value: value}); });
  t(function () { return redis_aggregate(c, p, {key: 1, first: 2}); });
  t(function () { return redis_aggregate(c, p, {key: 1, group: 2, sum: value}, ["d1", 5]); });
  t(function () { return redis_aggregate(c, p, {key: 1, group: 2, sum: value}, [["d1"], ["d2", 5]]); });
  t(function () { return redis_aggregate(c, p, {key: 1, group: 2, sum: value}, true); });
  t(function () { return redis_aggregate(c, p, {key: 1, sum: value}, ["d1"]); });
  t(function () { return redis_aggregate(c, p, {key: 1, group: 1, sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: [2, "+2"], sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: 1}); });
  t(function () { return redis_aggregate(c, p, {key: 0, sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: 3, sum: value}); });
  t(function () { return redis_aggregate(c, p, {total: [2]}); });
  t(function () { return redis_aggregate(c, p, {key: indexes(512), sum: value}); });
  t(function () { return redis_aggregate(c, p, {key: indexes(511), sum: value}); });
  t(function () { return redis_aggregate(c, "n:[nums]", {sum: indexes(511)})[0][2].length; });
  t(function () { return redis_aggregate(c, p, {sum: indexes(511), count: 0}); });
  t(function () { return redis_aggregate(c, p, 5); });
  t(function () { return redis_aggregate(5, p, {sum: value}); });
  t(function () { return redis_aggregate(c, "bad:{['x']}", {sum: value}); });
  t(function () { return redis_aggregate(c, "n:[nums]", {sum: 1, max: value}); });
  t(function () { return redis_aggregate(c, "shops", {count: 0}); });
  // Script code in the pattern that closes the Connection stops the statement.
  t(function () { return redis_aggregate(c, "sales:{closeDb(c); ['s1']}:[days]", {sum: value}); });
}

var c, wide = [], wideKey = {};
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  // Each dept in turn: the server sorts on the key; no amount is NULL.
  t(function () { return mongo_aggregate(c, "d", {key: "dept", sum: "amount", count: 1, value: "amount"}); });
  t(function () { return mongo_aggregate(c, ["d", {amount: {"$gt": 1}}], {key: {dept: -1}, sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {key: ["dept", "dept"], count: 1, total: "amount", total_count: 1}); });
  // A key another member named first is sorted all the same.
  t(function () { return mongo_aggregate(c, "k", {sum: "amount", key: "amount"}); });
  t(function () { return mongo_aggregate(c, "k", {sum: "amount", key: {amount: -1}}); });
  // Every cell type: int64 by its low 32 bits, bool 1 or 0, ObjectId its digits.
  t(function () { return mongo_aggregate(c, "w", {key: "i", value: "n"}); });
  t(function () { return mongo_aggregate(c, ["w", {i: {"$lt": 3}}], {sum: "n", average: "n"}); });
  // Groups as documents reveal them, and in a given order.
  t(function () { return mongo_aggregate(c, "gr", {group: "h", sum: "g"}); });
  t(function () { return mongo_aggregate(c, "gr", {group: ["g", "h"], count: 1, total_count: 1}, [[1, "a"], [2, "b"]]); });
  t(function () { return mongo_aggregate(c, "gr", {count: 1, group: "g"}, [3, 1.5]); });
  t(function () { return mongo_aggregate(c, ["gr", {g: 9}], {key: "g", count: 1}); });
  t(function () { return mongo_aggregate(c, ["gr", {g: 9}], {sum: "g", max: "g", min: "g"}); });
  // Long texts: the row text grows while one document is read.
  var a = "", b = "", i;
  for (i = 0; i < 300; i++) { a += "aaaaaaaaaa"; b += "bbbbbbbbbb"; }
  mongo_insert(c, "long", [{name: a + "1", other: b, n: 1}, {name: a + "1", other: b + "2", n: 2}, {name: a + "2", other: "c", n: 3}]);
  t(function () {
    var r = mongo_aggregate(c, "long", {key: "name", value: "other", sum: "n", group: "other"});
    return [r.length, r[0][0].length, r[0][1].length, r[0][2][0][0].length, r[0][2][0][1], r[0][2][1][0].length,
            r[0][2][1][1], r[1][0].substring(2995), r[1][1], r[1][2]];
  });
  // Types no cell takes, named or not.
  t(function () { return mongo_aggregate(c, "bad", {key: "dept", count: 1}); });
  t(function () { return mongo_aggregate(c, "bad", {key: "when", count: 1}); });
  t(function () { return mongo_aggregate(c, "sub", {key: "dept", sum: "amount"}); });
  // Refused.
  for (i = 0; i < 512; i++) { wide.push("f" + i); wideKey["f" + i] = 1; }
  t(function () { return mongo_aggregate(5, "d", {sum: "amount"}); });
  t(function () { return mongo_aggregate(c, [], {sum: "amount"}); });
  t(function () { return mongo_aggregate(c, ["d", 5], {sum: "amount"}); });
  t(function () { return mongo_aggregate(c, 5, {sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {sum: "amount"}, 5); });
  t(function () { return mongo_aggregate(c, "d", {sum: "amount"}, []); });
  t(function () { return mongo_aggregate(c, "d", {group: "dept", sum: "amount"}, [[{}]]); });
  t(function () { return mongo_aggregate(c, "d", {sum: "amount"}, [1]); });
  t(function () { return mongo_aggregate(c, "d", 5); });
  t(function () { return mongo_aggregate(c, "d", {key: wideKey, sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {key: wide, sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {key: 5, sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {group: wide, sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {group: 5, sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {sum: wide}); });
  t(function () { return mongo_aggregate(c, "d", {sum: 5}); });
  t(function () { return mongo_aggregate(c, "d", {sum: ["amount", 5]}); });
  t(function () { return mongo_aggregate(c, "d", {key: ["dept", 5], sum: "amount"}); });
  t(function () { return mongo_aggregate(c, "d", {total: 5}); });
  t(function () { return mongo_aggregate(c, "d", {sum: "amount", bogus: "dept"}); });
  t(function () { return mongo_aggregate(c, "d", {}); });
  t(function () { return mongo_aggregate(c, "d", {count: 1}); });
  t(function () { return mongo_aggregate(c, "d", {key: "dept"}); });
  t(function () { return mongo_aggregate(c, ["d", {dept: {"$bogus": 1}}], {key: "dept", count: 1}); });
  closeDb(c);
}

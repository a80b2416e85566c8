var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  t(function () { return mongo_update_one(c, "s", {k: 1}, {"$inc": {n: 1}}); });
  t(function () { return mongo_update_many(c, "s", {k: 1}, {"$rename": {n: "m"}}); });
  t(function () { return mongo_aggregate(c, "s", {key: "k", sum: "n"}); });
  t(function () { return mongo_count(c, "s", {n: 4}); });
  closeDb(c);
}

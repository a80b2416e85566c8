var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  t(function () { return mongo_update_many(c, "s", {k: 1}, {"$set": {v: 1}}); });
  t(function () { return mongo_update_one(c, "s", {k: 1}, {"$inc": {n: 1}}); });
  t(function () { return mongo_update_one(c, "s", {k: 1}, {"$unset": {n: 1}}); });
  t(function () { return mongo_delete_one(c, "s", {k: 1}); });
  t(function () { return mongo_delete_many(c, "s", "{k: %1}", [[1]]); });
  t(function () { return mongo_update_one(c, "odd", {}, {"$inc": {n: 1}}); });
  t(function () { return mongo_find_hash(c, ["s", {}]); });
  closeDb(c);
}

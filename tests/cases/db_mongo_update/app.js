var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function show(id) { return mongo_find_hash(c, ["n", {_id: id}]); }
function main() {
  c = openDb("mongo", lib, uri);
  // Class 1: the server's update; counts changed documents.
  t(function () { return mongo_update_many(c, "s", {k: 1}, {"$set": {v: "b"}}); });
  t(function () { return mongo_update_many(c, "s", {k: 1}, {}); });
  t(function () { return mongo_update_one(c, "s", {k: 1}, {"$set": {"w.x": 1}}); });
  t(function () { return mongo_find_hash(c, ["s", {_id: 1}]); });
  // Class 2: read, compute, write back by _id.
  t(function () { return [mongo_update_one(c, "n", {_id: 1}, {"$inc": {n: 1}}), show(1)]; });
  t(function () { return [mongo_update_one(c, "n", {_id: 2}, {"$inc": {n: 1.5}}), show(2)]; });
  t(function () { return [mongo_update_one(c, "n", {_id: 3}, {"$inc": {n: 5}}), show(3)]; });
  t(function () { return [mongo_update_one(c, "n", {_id: 4}, {"$mul": {n: 3}}), show(4)]; });
  t(function () { return [mongo_update_many(c, "n", {_id: {"$in": [5, 6]}}, {"$min": {n: 10}}), show(5), show(6)]; });
  // Class 3: the document rebuilt.
  t(function () { return [mongo_update_one(c, "n", {_id: 5}, {"$min": {n: 10}, "$unset": {old: ""}}), show(5)]; });
  t(function () { return [mongo_update_one(c, "n", {_id: 7}, {"$rename": {a: "b"}}), show(7)]; });
  t(function () { return [mongo_update_one(c, "n", {_id: 8}, {"$rename": {a: "b"}}), show(8)]; });
  // Bind rows: every row checked before anything is sent.
  t(function () { return mongo_update_many(c, "s", "{_id: %1}", "{\"$set\": {v: %2}}", [[1, "p"], [2, "q"]]); });
  t(function () { return mongo_update_many(c, "s", "{_id: %1}", "{\"$set\": {v: %2}}", [[3, "r"], [3]]); });
  t(function () { return mongo_update_many(c, "s", "{_id: %1}", "{\"$set\": {v: %1}}", []); });
  t(function () { return mongo_find(c, ["s", {}, ["_id", "v"]]); });
  // Refused.
  t(function () { return mongo_update_one(c, "n", {_id: 1}, {"$push": {n: 1}}); });
  t(function () { return mongo_update_one(c, "n", {_id: 1}, {"$inc": 5}); });
  t(function () { return mongo_update_one(c, "n", {_id: 1}, {"$inc": {n: "x"}}); });
  t(function () { return mongo_update_one(c, "n", {_id: 1}, {"$inc": {"a.b": 1}}); });
  t(function () { return mongo_update_one(c, "n", {_id: 1}, {"$rename": {a: "b.c"}}); });
  t(function () { return mongo_update_one(c, "n", {_id: 1}, {"$set": {"a.b": 1}, "$unset": {z: 1}}); });
  t(function () { return mongo_update_one(c, "n", {_id: 9}, {"$inc": {n: 1}}); });
  t(function () { return mongo_update_one(c, "n", {_id: 7}, {"$inc": {b: 1}}); });
  t(function () { return mongo_update_one(5, "n", {}, {}); });
  t(function () { return mongo_update_one(c, "n", {}, 5); });
  t(function () { return mongo_update_one(c, "n", "{_id: %1}", {}); });
  t(function () { return mongo_update_one(c, "n", "{_id: %1}", 5, [[1]]); });
  t(function () { return mongo_update_one(c, "n", "{_id: %1}", "{}", 5); });
  t(function () { return mongo_update_one(c, "n", "{_id: %1}", "{}", [5]); });
  t(function () { return mongo_update_one(c, "n", 5, {}); });
  closeDb(c);
}

var c, o, s;
function t(f) { try { console.log(f()); } catch (x) { console.log(x.message); } }
// The collection as each Connection reads it.
function show() {
  t(function () { return mongo_find_hash(c, ["t", {}]); });
  t(function () { return mongo_find_hash(o, ["t", {}]); });
}
// One write of each kind; each prints its count. Classes 2 and 3 read
// inside the transaction: they find the inserted document, not the deleted
// one, and build on the writes before them.
function writes() {
  t(function () { return mongo_insert(c, "t", {_id: 4, k: 1, v: "d", n: 4, old: 4, x: 4}); });
  t(function () { return mongo_delete_one(c, "t", {_id: 3}); });
  t(function () { return mongo_update_many(c, "t", {k: 1}, {"$set": {v: "set"}}); });
  t(function () { return mongo_update_many(c, "t", {k: 1}, {"$inc": {n: 10}}); });
  t(function () { return mongo_update_many(c, "t", {k: 1}, {"$rename": {old: "was"}, "$unset": {x: ""}}); });
}
function main() {
  c = openDb("mongo", lib, uri);
  o = openDb("mongo", lib, uri);
  // Rolled back: another Connection sees committed data only, before and after.
  mongo_transaction(c);
  writes();
  show();
  mongo_rollback(c);
  show();
  // Committed: every write is there.
  mongo_transaction(c);
  writes();
  show();
  mongo_commit(c);
  show();
  // A URI naming read preference secondary: inside a transaction the reads
  // of classes 2 and 3 still go to the primary.
  s = openDb("mongo", lib, secondary);
  mongo_transaction(s);
  t(function () { return mongo_update_one(s, "t", {_id: 9}, {"$inc": {n: 1}}); });
  t(function () { return mongo_update_one(s, "t", {_id: 9}, {"$rename": {old: "was"}}); });
  mongo_commit(s);
  t(function () { return mongo_find_hash(o, ["t", {_id: 9}]); });
  closeDb(s);
  closeDb(o);
  closeDb(c);
}

var c, start;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
// Retried until the fourth attempt commits.
function main() {
  c = openDb("mongo", lib, uri);
  mongo_transaction(c, "", 3000);
  mongo_insert(c, "t", {_id: 1, v: "after retries"});
  t(function () { return mongo_commit(c); });
  t(function () { return mongo_find(c, ["t", {}, ["_id", "v"]]); });
  closeDb(c);
}
// Retried for 5 seconds, then given up.
function always() {
  c = openDb("mongo", lib, uri);
  mongo_transaction(c);
  mongo_insert(c, "t", {_id: 2, v: "never"});
  start = new Date();
  t(function () { return mongo_commit(c); });
  console.log(new Date().getTime() - start.getTime() >= 5000);
  t(function () { return mongo_count(c, "t"); });
  closeDb(c);
}
// Given up at once; the Connection writes and commits again afterwards.
function once() {
  c = openDb("mongo", lib, uri);
  mongo_transaction(c);
  mongo_insert(c, "t", {_id: 3, v: "lost"});
  t(function () { return mongo_commit(c); });
  t(function () { return mongo_insert(c, "t", {_id: 4, v: "outside"}); });
  mongo_transaction(c);
  mongo_insert(c, "t", {_id: 5, v: "next transaction"});
  t(function () { return mongo_commit(c); });
  t(function () { return mongo_find(c, ["t", {}, ["_id", "v"]]); });
  closeDb(c);
}
// closeDb's commit fails: the Connection is closed all the same.
function closing() {
  c = openDb("mongo", lib, uri);
  mongo_transaction(c);
  mongo_insert(c, "t", {_id: 6, v: "lost at close"});
  t(function () { return closeDb(c, "commit"); });
  t(function () { return mongo_count(c, "t"); });
  t(function () { return closeDb(c); });
  c = openDb("mongo", lib, uri);
  t(function () { return mongo_count(c, "t"); });
  closeDb(c);
}

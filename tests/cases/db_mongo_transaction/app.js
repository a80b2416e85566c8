var c, d, e;
function t(f) { try { console.log(f()); } catch (x) { console.log(x.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  // Rolled back: the insert and the update are undone; reads outside the
  // transaction (find, count) see committed data only.
  mongo_transaction(c);
  t(function () { return mongo_transaction(c); });
  t(function () { return mongo_insert(c, "t", {_id: 2, v: "new"}); });
  t(function () { return mongo_update_one(c, "t", {_id: 1}, {"$set": {v: "changed"}}); });
  t(function () { return mongo_find(c, ["t", {}, ["_id", "v"]]); });
  t(function () { return mongo_count(c, "t"); });
  t(function () { return mongo_drop_collection(c, "t"); });
  mongo_rollback(c);
  t(function () { return mongo_rollback(c); });
  t(function () { return mongo_commit(c); });
  t(function () { return mongo_find(c, ["t", {}, ["_id", "v"]]); });
  // Committed, with the level majority and a 2000 ms time-out.
  mongo_transaction(c, "majority", 2000);
  mongo_insert(c, "t", {_id: 3, v: "committed"});
  mongo_delete_one(c, "t", {_id: 1});
  t(function () { return mongo_count(c, "t"); });
  mongo_commit(c);
  t(function () { return mongo_find(c, ["t", {}, ["_id", "v"]]); });
  // After the commit, writes run outside any transaction again, and a new
  // transaction starts.
  t(function () { return mongo_insert(c, "t", {_id: 4, v: "plain"}); });
  mongo_transaction(c, "");
  mongo_insert(c, "t", {_id: 5, v: "second"});
  mongo_commit(c);
  t(function () { return mongo_count(c, "t"); });
  // closeDb commits or rolls back the open transaction.
  d = openDb("mongo", lib, uri);
  mongo_transaction(d);
  mongo_insert(d, "closed", {_id: 1, v: "by closeDb commit"});
  closeDb(d, "commit");
  d = openDb("mongo", lib, uri);
  mongo_transaction(d);
  mongo_insert(d, "closed", {_id: 2, v: "by closeDb rollback"});
  closeDb(d, "rollback");
  t(function () { return mongo_find(c, ["closed", {}, ["_id", "v"]]); });
  // No session without a server.
  e = openDb("mongo", lib, closed);
  t(function () { return mongo_transaction(e); });
  t(function () { return mongo_commit(e); });
  // The request ends inside a transaction: its write is rolled back.
  mongo_transaction(c);
  mongo_insert(c, "left", {_id: 1});
  console.log("end of request");
}
// The next request (a CGI request).
function after() {
  c = openDb("mongo", lib, uri);
  sendToFront("count", mongo_count(c, "t"));
  sendToFront("committed", mongo_find(c, ["t", {_id: 3}, ["v"]])[0][0]);
  sendToFront("left", mongo_count(c, "left"));
  closeDb(c);
}

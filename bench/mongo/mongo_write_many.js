// mongo_insert of write_count documents in one call, then mongo_update_many
// over all of them: a pure $set (sent as one update) and an $inc (each
// document read and written back by _id).
function insert_all() {
  var c = openDb("mongo", mongo_library, mongo_uri), documents = [], i;
  for (i = 0; i < write_count; i++) documents.push({code: i, n: i, name: "item" + i});
  console.log(mongo_insert(c, "docs", documents));
  closeDb(c);
}
function set_all() {
  var c = openDb("mongo", mongo_library, mongo_uri);
  console.log(mongo_update_many(c, "docs", {}, {"$set": {v: 1}}));
  closeDb(c);
}
function inc_all() {
  var c = openDb("mongo", mongo_library, mongo_uri);
  console.log(mongo_update_many(c, "docs", {}, {"$inc": {n: 1}}));
  closeDb(c);
}

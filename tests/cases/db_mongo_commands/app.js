var c, r, other;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  // A read command's reply read back as a Hash.
  r = mongoc_read_command(c, {count: "t", query: {a: 1}});
  console.log([r.n, r.ok, typeof r.ok, typeof r["$clusterTime"], r["$clusterTime"] instanceof Object]);
  r = mongoc_read_command(c, {find: "t", filter: {a: 1}, sort: {_id: 1}});
  console.log([r.cursor.firstBatch, r.cursor.id, r.cursor.ns]);
  r = mongoc_read_command(c, {find: "u", projection: {_id: 1}}, "other");
  console.log(r.cursor.firstBatch[0]["_id"]["$oid"].length);
  other = mongo_get_database(c, "other");
  r = mongoc_read_command(c, {find: "u", projection: {_id: 0}}, other);
  console.log(r.cursor.firstBatch);
  r = mongoc_read_command(c, {distinct: "t", key: "s"});
  console.log(r.values);
  // Refused by the server: the command, and a read concern on ping.
  t(function () { return mongoc_read_command(c, {nosuch: 1}); });
  t(function () { return mongoc_read_command(c, {ping: 1}); });
  t(function () { return mongoc_read_command(c, {find: "t", bogus: 1}); });
  // Write commands.
  r = mongoc_write_command(c, {insert: "t", documents: [{_id: 4, a: 1}, {_id: 5, a: 3}]});
  console.log([r.n, r.ok]);
  r = mongoc_write_command(c, {update: "t", updates: [{q: {a: 1}, u: {"$set": {s: "w"}}, multi: 1}]});
  console.log([r.n, r.nModified]);
  r = mongoc_write_command(c, {insert: "t", documents: [{_id: 4}]});
  console.log([r.n, r.writeErrors[0].code]);
  r = mongoc_write_command(c, {ping: 1}, "admin");
  console.log(r.ok);
  t(function () { return mongoc_write_command(c, {nosuch: 1}); });
  t(function () { return mongoc_write_command(c, {insert: "t", documents: []}).n; });
  t(function () { return mongo_find(c, ["t", {}, ["a", "s"]]); });
  closeDb(c);
}

var c, t0, found, cy = {}, deep = 1, i;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  // Values to BSON: int32, double, utf8, date_time, arrays and documents.
  t0 = new Date(2024, 0, 1, 0, 0, 0, 250);
  console.log(mongo_count(c, "conv", {a: 1, b: [1.5, "s"], c: {d: t0}}));
  console.log(mongo_count(c, "conv", {a: 2.0}), " ", mongo_count(c, "conv", {"b.1": "s"}));
  // No BSON form: nothing is sent.
  t(function () { return mongo_count(c, "conv", {a: true}); });
  t(function () { return mongo_count(c, "conv", {a: null}); });
  t(function () { return mongo_count(c, "conv", {a: undefined}); });
  t(function () { return mongo_count(c, "conv", {b: [1, [false]]}); });
  t(function () { return mongo_count(c, "conv", {c: {d: {e: null}}}); });
  t(function () { return mongo_count(c, "conv", {a: c}); });
  cy.self = cy;
  t(function () { return mongo_count(c, "conv", cy); });
  for (i = 0; i < 99; i++) deep = [deep];
  t(function () { return mongo_count(c, "conv", {a: deep}); });
  deep = [deep];
  t(function () { return mongo_count(c, "conv", {a: deep}); });
  // BSON to values.
  found = mongo_find_hash(c, ["conv", {_id: 1}]);
  console.log(found, " ", found[0].c.d.getTime() == t0.getTime());
  for (i = 1; i <= 9; i++) t(function () { return mongo_find_hash(c, ["kinds", {_id: i}]); });
  t(function () { return mongo_find(c, ["kinds", {_id: 8}, ["v"]]); });
  t(function () { return record_hash(c, ["kinds", {_id: 5}, ["v", "_id"]]); });
  t(function () { return record_hash(c, ["kinds", {_id: 6}, ["v", "_id"]]); });
  t(function () { return record_hash(c, ["kinds", {_id: 8}, ["v", "_id"]]); });
  t(function () { return record_hash(c, ["keys", {_id: {"$lt": 4}}, ["k", "v"]]); });
  t(function () { return record_hash(c, ["keys", {_id: 4}, ["k", "v"]]); });
  t(function () { return record_hash(c, ["keys", {_id: 5}, ["k", "v"]]); });
  t(function () { return record_hash(c, ["conv", {}, ["a", "_id"]]); });
  t(function () { return record_hash(c, ["conv", {_id: 2}, ["_id", "a"], {projection: {a: 1.5}}]); });
  t(function () { return mongo_find_hash(c, ["deep", {_id: 99}]).length; });
  t(function () { return mongo_find_hash(c, ["deep", {_id: 100}]).length; });
  t(function () { return mongo_find_hash(c, ["deep", {_id: 101}]); });
}

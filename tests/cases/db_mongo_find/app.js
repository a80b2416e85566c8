var c, h, rows, called = 0;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function never() { called++; return 1; }
function main() {
  c = openDb("mongo", lib, uri);
  // Rows of the key fields.
  t(function () { return mongo_find(c, "items"); });
  t(function () { return mongo_find(c, ["items", {}, ["name"]]); });
  t(function () { return mongo_find(c, ["items", {}, ["_id", "total"]]); });
  t(function () { return mongo_find(c, ["items", {code: 8}, "name"], never()); });
  t(function () { return mongo_find(c, ["items", {}, ["name", "missing"]]); });
  t(function () { return mongo_find(c, ["items", {}, []]); });
  t(function () { return mongo_find(c, ["orders", {}, ["n"], {sort: {n: -1}, limit: 2}]); });
  rows = mongo_find(c, ["orders", {}, ["n"]]);
  console.log(rows.length, " ", rows[0], " ", rows[249]);
  t(function () { return mongo_find(c, ["items", {}, ["extra.x"]]); });
  t(function () { return mongo_find(c, ["items", {code: 8}, ["name", "extra.x"]]); });
  t(function () { return mongo_find(c, ["items", {}, ["name"], {bogus: 1}]); });
  t(function () { return mongo_find(c, ["items", {code: {"$bogus": 1}}, ["name"]]); });
  // Whole documents.
  t(function () { return mongo_find_hash(c, "items"); });
  t(function () { return mongo_find_hash(c, ["items", {code: 7}, ["name"]]); });
  t(function () { return mongo_find_hash(c, ["sales.items", {code: 9}, "code"]); });
  // One Hash of the first two fields as stored.
  t(function () { return record_hash(c, ["items", {}, ["code", "name"]]); });
  t(function () { return record_hash(c, "items"); });
  h = record_hash(c, ["dups", {}, ["k", "v"]]);
  console.log(h, " ", h["1"]);
  console.log("never called: ", called);
  // Refused arguments.
  t(function () { return mongo_find(5, ["items", {}, ["a"]]); });
  t(function () { return mongo_find_hash(5, "items"); });
  t(function () { return record_hash(5, "items"); });
  t(function () { return mongo_find(c, 5); });
  t(function () { return mongo_find(c, []); });
  t(function () { return mongo_find(c, [5]); });
  t(function () { return mongo_find(c, ["items", 5]); });
  t(function () { return record_hash(c, ["items", {}, ["code"]]); });
  t(function () { return mongo_find(c, ["items", {}, [5]]); });
  t(function () { return mongo_find(c, ["items", {}, 5]); });
  t(function () { return record_hash(c, ["items", {}, "code"]); });
  t(function () { return mongo_find(c, ["items", {}, ["a"], 5]).length; });
  t(function () { return mongo_find(c, ["items", {a: true}, ["a"]]); });
  t(function () { return record_map(c, "items", "1"); });
  closeDb(c);
  t(function () { return mongo_find(c, ["items", {}, ["a"]]); });
  t(function () { return mongo_find_hash(c, "items"); });
  t(function () { return record_hash(c, "items"); });
}

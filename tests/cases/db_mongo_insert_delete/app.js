var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  // Documents given as Hashes: one call for the whole Array.
  t(function () { return mongo_insert(c, "t", {_id: 1, name: "a"}); });
  t(function () { return mongo_insert(c, "t", [{name: "x"}, {name: "y"}, {name: "z"}]); });
  t(function () { return mongo_insert(c, "t", []); });
  t(function () { return mongo_insert(c, "t", {_id: 1, name: "again"}); });
  t(function () { return mongo_insert(c, "t", {name: "b", _id: 2}); });
  t(function () { return mongo_find_hash(c, ["t", {_id: 2}]); });
  // A text with bind rows: the rows are values, never text.
  t(function () { return mongo_insert(c, "bound", "{name: %1, qty: %2 * 10}", [["a", 1], ["b", 2]]); });
  t(function () { return mongo_insert(c, "bound", "{name: %1, qty: %2 * 10}", [["a\", x: 1", 3]]); });
  t(function () { return mongo_insert(c, "bound", "{name: %1, qty: %2 * 10}", [["c"]]); });
  t(function () { return mongo_insert(c, "bound", "\n {row: %0}\r\n", [[1, "two"]]); });
  t(function () { return mongo_find(c, ["bound", {}, ["name", "qty"]]); });
  t(function () { return mongo_find_hash(c, ["bound", {row: {"$exists": 1}}, ["row"]]); });
  // Round trip of the value kinds.
  t(function () {
    mongo_insert(c, "kinds", {i: 7, f: 2.0, s: "text", d: new Date(2024, 0, 1, 0, 0, 0, 250), a: [1, "x"], h: {k: "v"}});
    return mongo_find_hash(c, ["kinds", {}, ["i", "f", "s", "d", "a", "h"]]);
  });
  // Refused arguments, nothing sent.
  t(function () { return mongo_insert(5, "t", {}); });
  t(function () { return mongo_insert(c, "t", [{}], []); });
  t(function () { return mongo_insert(c, "t", [{}, 5]); });
  t(function () { return mongo_insert(c, "t", {}, []); });
  t(function () { return mongo_insert(c, "t", "{a: %1}"); });
  t(function () { return mongo_insert(c, "t", "{a: %1}", 5); });
  t(function () { return mongo_insert(c, "t", "{a: %1}", []); });
  t(function () { return mongo_insert(c, "t", "{a: %1}", [5]); });
  t(function () { return mongo_insert(c, "t", "{a: %1}", [[1], 5]); });
  t(function () { return mongo_insert(c, "t", 5); });
  t(function () { return mongo_insert(c, "t", "{a: %1} x", [[1]]); });
  t(function () { return mongo_insert(c, "t", "5", [[1]]); });
  // Deletes: one per bind row, or every match.
  mongo_insert(c, "codes", [{code: 1}, {code: 1}, {code: 1}, {code: 2}]);
  t(function () { return mongo_delete_one(c, "codes", "{code: %1}", [[1], [1]]); });
  t(function () { return mongo_delete_one(c, "codes", {code: 1}); });
  t(function () { return mongo_delete_one(c, "codes", {code: 1}); });
  t(function () { return mongo_delete_many(c, "t", {}); });
  t(function () { return mongo_count(c, "t"); });
  t(function () { return mongo_delete_many(5, "t", {}); });
  t(function () { return mongo_delete_many(c, "t", "{code: %1}"); });
  t(function () { return mongo_delete_many(c, "t", "{code: %1}", 5); });
  t(function () { return mongo_delete_many(c, "t", "{code: %1}", []); });
  t(function () { return mongo_delete_many(c, "t", "{code: %1}", [5]); });
  t(function () { return mongo_delete_many(c, "t", "{code: %1}", [[1], 5]); });
  t(function () { return mongo_delete_many(c, "t", "{code: %2}", [[1]]); });
  t(function () { return mongo_delete_many(c, "t", 5); });
  t(function () { return mongo_delete_many(c, "t", {code: {"$bogus": 1}}); });
  closeDb(c);
}

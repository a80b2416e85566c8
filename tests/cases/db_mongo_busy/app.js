// A statement's Connection cannot be closed by one of its own operands, nor
// by record_map's statements: [code expected, statement].
var c, cases;
function main() {
  c = openDb("mongo", lib, uri);
  mongo_insert(c, "t", [{_id: 1, a: 1}, {_id: 2, a: 2}]);
  cases = [
    [1365, function () { return mongo_insert(c, "t", [closeDb(c), {a: 1}][1]); }],
    [1365, function () { return mongo_delete_one(c, "t", [closeDb(c), {a: 1}][1]); }],
    [1365, function () { return mongo_delete_many(c, "t", [closeDb(c), {a: 1}][1]); }],
    [1365, function () { return mongo_update_one(c, "t", {a: 1}, [closeDb(c), {"$set": {b: 1}}][1]); }],
    [1365, function () { return mongo_update_many(c, "t", [closeDb(c), {a: 1}][1], {"$set": {b: 1}}); }],
    [1365, function () { return mongo_find(c, ["t", [closeDb(c), {}][1], ["a"]]); }],
    [1365, function () { return mongo_find_hash(c, ["t", [closeDb(c), {}][1]]); }],
    [1365, function () { return mongo_count(c, "t", [closeDb(c), {}][1]); }],
    [1365, function () { return record_hash(c, ["t", [closeDb(c), {}][1], ["_id", "a"]]); }],
    [1365, function () { return record_map(c, ["t", {}, ["a"]], "closeDb(c)"); }],
    [0, function () { return mongo_find(c, ["t", {}, ["_id", "a"]]); }]
  ];
  for (var i = 0; i < cases.length; i++) {
    var got;
    try { got = cases[i][1](); } catch (e) { got = e.message; }
    console.log([cases[i][0], got]);
  }
  closeDb(c);
}

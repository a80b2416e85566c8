// Statements whose command the server refuses: [code expected, statement].
var c, cases;
function main() {
  c = openDb("mongo", lib, uri);
  cases = [
    [6680, function () { return mongo_drop_db(c, "elsewhere"); }],
    [6710, function () { return mongo_collection_names(c); }],
    [6850, function () { return mongo_exists_collection(c, "t"); }],
    [6745, function () { return mongo_create_collection(c, "u"); }],
    // The fail point is used up: each works again.
    [0, function () { return mongo_collection_names(c); }],
    [0, function () { return mongo_exists_collection(c, "t"); }],
    [0, function () { return typeof mongo_create_collection(c, "u"); }],
    [0, function () { return mongo_drop_db(c, "fails"); }],
    [0, function () { return mongo_collection_names(c, "fails"); }]
  ];
  for (var i = 0; i < cases.length; i++) {
    var got;
    try { got = cases[i][1](); } catch (e) { got = e.message; }
    console.log([cases[i][0], got]);
  }
  closeDb(c);
}

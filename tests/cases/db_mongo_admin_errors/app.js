// Every refused argument of the administration, command and transaction
// statements: [code expected, statement]; nothing reaches the server
// except where a statement needs a session.
var c, d, h, dropped, long, cases;
function main() {
  c = openDb("mongo", lib, uri);
  d = openDb("mongo", lib, bare);
  h = mongo_get_collection(c, "t");
  dropped = mongo_get_database(c, "gone");
  mongo_drop_db(c, dropped);
  long = "";
  while (long.length < 1024) long += "n";
  cases = [
    // The first argument not a MongoDB Connection.
    [6540, function () { return mongo_drop_collection(5, "t"); }],
    [6545, function () { return mongo_use_db(5, "x"); }],
    [6555, function () { return mongo_transaction(5); }],
    [6590, function () { return mongo_rollback(5); }],
    [6600, function () { return mongo_commit(5); }],
    [6615, function () { return mongo_collection_name(5, h); }],
    [6630, function () { return mongo_get_collection("x", "t"); }],
    [6625, function () { return mongo_rename_collection(5, "t", "u"); }],
    [6665, function () { return mongo_current_db(5); }],
    [6670, function () { return mongo_drop_db(5, "x"); }],
    [6685, function () { return mongo_get_database(5, "x"); }],
    [6695, function () { return mongo_collection_names(5); }],
    [6715, function () { return mongo_create_collection(5, "t"); }],
    [6750, function () { return mongoc_read_command(5, {ping: 1}); }],
    [6780, function () { return mongoc_write_command(5, {ping: 1}); }],
    [6820, function () { return mongo_exists_collection(5, "t"); }],
    // Database arguments: empty, of another kind, a dropped database's handle.
    [6550, function () { return mongo_use_db(c, ""); }],
    [6550, function () { return mongo_use_db(c, 5); }],
    [6550, function () { return mongo_use_db(c, dropped); }],
    [6675, function () { return mongo_drop_db(c, ""); }],
    [6675, function () { return mongo_drop_db(c, dropped); }],
    [6690, function () { return mongo_get_database(c, ""); }],
    [6690, function () { return mongo_get_database(c, mongo_get_database(c, "x")); }],
    [6700, function () { return mongo_collection_names(c, 1.5); }],
    [6700, function () { return mongo_collection_names(c, dropped); }],
    [6705, function () { return mongo_collection_names(d); }],
    // Transactions.
    [6565, function () { return mongo_transaction(c, 5); }],
    [6570, function () { return mongo_transaction(c, "", "10"); }],
    [6570, function () { return mongo_transaction(c, "majority", 1.5); }],
    [6595, function () { return mongo_rollback(c); }],
    [6605, function () { return mongo_commit(c); }],
    // Collections.
    [6620, function () { return mongo_collection_name(c, "t"); }],
    [6620, function () { return mongo_collection_name(c, dropped); }],
    [6635, function () { return mongo_rename_collection(c, "t", 5); }],
    [6640, function () { return mongo_rename_collection(c, "t", ".u"); }],
    [6645, function () { return mongo_rename_collection(c, "t", "errs."); }],
    [6645, function () { return mongo_rename_collection(c, "t", "errs." + long); }],
    [6650, function () { return mongo_rename_collection(d, "errs.t", "u"); }],
    [6655, function () { return mongo_rename_collection(c, "t", ""); }],
    [6655, function () { return mongo_rename_collection(c, "t", long); }],
    [6720, function () { return mongo_create_collection(c, h); }],
    [6725, function () { return mongo_create_collection(c, ".t"); }],
    [6730, function () { return mongo_create_collection(c, "errs."); }],
    [6730, function () { return mongo_create_collection(c, "errs." + long); }],
    [6735, function () { return mongo_create_collection(d, "t"); }],
    [6740, function () { return mongo_create_collection(c, ""); }],
    [6740, function () { return mongo_create_collection(c, long); }],
    [6825, function () { return mongo_exists_collection(c, 5); }],
    [6830, function () { return mongo_exists_collection(c, ".t"); }],
    [6835, function () { return mongo_exists_collection(c, "errs."); }],
    [6835, function () { return mongo_exists_collection(c, "errs." + long); }],
    [6840, function () { return mongo_exists_collection(d, "t"); }],
    [6845, function () { return mongo_exists_collection(c, ""); }],
    [6845, function () { return mongo_exists_collection(c, long); }],
    // Commands.
    [6755, function () { return mongoc_read_command(c, [1]); }],
    [6760, function () { return mongoc_read_command(c, {ping: 1}, ""); }],
    [6760, function () { return mongoc_read_command(c, {ping: 1}, 5); }],
    [6760, function () { return mongoc_read_command(c, {ping: 1}, dropped); }],
    [6760, function () { return mongoc_read_command(c, {ping: 1}, long); }],
    [6765, function () { return mongoc_read_command(d, {ping: 1}); }],
    [6785, function () { return mongoc_write_command(c, "x"); }],
    [6790, function () { return mongoc_write_command(c, {ping: 1}, ""); }],
    [6790, function () { return mongoc_write_command(c, {ping: 1}, dropped); }],
    [6790, function () { return mongoc_write_command(c, {ping: 1}, long); }],
    [6795, function () { return mongoc_write_command(d, {ping: 1}); }],
    // The Connection cannot be closed by an operand of its own statement.
    [1365, function () { return mongo_rename_collection(c, "t", closeDb(c)); }],
    [1365, function () { return mongoc_read_command(c, {ping: 1}, closeDb(c, "commit")); }],
    [6560, function () { return mongo_transaction(c, [mongo_transaction(c), ""][1]); }],
    [6595, function () { mongo_rollback(c); return mongo_rollback(c); }]
  ];
  for (var i = 0; i < cases.length; i++) {
    var got;
    try { got = cases[i][1](); } catch (e) { got = e.message; }
    console.log(cases[i][0] + " " + got);
  }
  // The second transaction is refused while the first is open.
  mongo_transaction(c);
  try { mongo_transaction(c); } catch (e) { console.log(e.message); }
  mongo_rollback(c);
  closeDb(c);
  closeDb(d);
}

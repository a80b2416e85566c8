// Reads every (integer, text) row of the bench table once through OCI.
function main() {
  var db = openDb("oracle", oci_library, oci_login);
  var rows = select(db, "select i, t from r");
  console.log(rows.length);
  closeDb(db);
}

// mongo_find of one document by key, find_count times.
function main() {
  var c = openDb("mongo", mongo_library, mongo_uri), i, n = 0, rows;
  for (i = 0; i < find_count; i++) {
    rows = mongo_find(c, ["items", {_id: i % 1000}, ["code"]]);
    n += rows[0][0];
  }
  closeDb(c);
  console.log(n);
}

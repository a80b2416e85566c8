var c, d, long;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  // Connect texts and library texts refused before or while loading.
  t(function () { return openDb("mongo", "\\no\\such\\libmongoc.so", "127.0.0.1/sales"); });
  t(function () { return openDb("mongo", "libmongoc-1.0.so.0", uri); });
  t(function () { return openDb("mongo", "libmongoc-1.0.so.0; ", uri); });
  t(function () { return openDb("mongo", " ;libbson-1.0.so.0", uri); });
  t(function () { return openDb("mongo", "\\no\\such\\libmongoc.so;libbson-1.0.so.0", uri); });
  t(function () { return openDb("mongo", "libbson-1.0.so.0;libbson-1.0.so.0", uri); });
  long = "mongodb://127.0.0.1/";
  while (long.length < 20 + 256) long += "d";
  t(function () { return openDb("mongo", lib, long); });
  c = openDb("MONGODB", lib, uri);
  console.log(typeof c, " ", mongo_count(c, "items"), " ", mongo_count(c, "sales.items", {}));
  // Passwords never shown.
  t(function () { return openDb("mongo", lib, "mongodb://app:s3:cret@127.0.0.1/sales"); });
  t(function () { return openDb("mongo", lib, "mongodb://app:s3cret@/sales"); });
  t(function () { return openDb("mongo", lib, "mongodb+srv://app:s3cret@127.0.0.1/sales"); });
  t(function () { return openDb("mongo", lib, "mongodb://127.0.0.1:x/sales?tlsCertificateKeyFilePassword=s3cret"); });
  // No current database; no server.
  d = openDb("mongo", lib, "mongodb://127.0.0.1:1/?w=1");
  t(function () { return mongo_count(d, "items"); });
  t(function () { return mongo_find(d, ["sales.items", {}, ["a"]]); });
  t(function () { return mongo_count(d, "sales.items"); });
  // Collection names.
  t(function () { return mongo_count(c, ".items"); });
  t(function () { return mongo_count(c, "sales."); });
  t(function () { return mongo_count(c, ""); });
  t(function () { return mongo_count(c, 5); });
  t(function () { return mongo_count(c, 1.5); });
  t(function () { return mongo_count(c, "items", 5); });
  t(function () { return mongo_count(5, "items"); });
  // Names over 2047 bytes are refused, not cut.
  long = "";
  while (long.length < 2048) long += "n";
  t(function () { return mongo_count(c, long); });
  t(function () { return mongo_count(c, "sales." + long.substring(6)); });
  t(function () { return mongo_count(c, long.substring(1)); });
  // Closing: commit without a transaction closes, then fails.
  t(function () { return closeDb(c, "commit"); });
  t(function () { return mongo_count(c, "items"); });
  t(function () { return closeDb(c); });
  closeDb(d);
  c = openDb("mongo", "whatever", uri);
  console.log(mongo_count(c, "items"));
}

var c, other, sales, scratch, orders, old, made, gone, names;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("mongo", lib, uri);
  // No current database until one is named.
  t(function () { return mongo_current_db(c); });
  t(function () { return mongo_count(c, "orders"); });
  mongo_use_db(c, "sales");
  t(function () { return mongo_current_db(c); });
  t(function () { return mongo_count(c, "orders"); });
  // A database handle: named, used, listed.
  scratch = mongo_get_database(c, "scratch");
  t(function () { return typeof scratch; });
  mongo_use_db(c, scratch);
  t(function () { return mongo_current_db(c); });
  t(function () { return mongo_collection_names(c); });
  sales = mongo_get_database(c, "sales");
  t(function () { return mongo_collection_names(c, sales).sort(); });
  t(function () { return mongo_collection_names(c, "sales").sort(); });
  t(function () { return mongo_collection_names(c, "empty"); });
  // Collection handles.
  orders = mongo_get_collection(c, "sales.orders");
  t(function () { return mongo_collection_name(c, orders); });
  t(function () { return mongo_count(c, orders); });
  t(function () { return mongo_find(c, [mongo_get_collection(c, "sales.stock"), {}, ["qty"]]); });
  // Create: a new collection, an existing one (a working handle either way).
  mongo_use_db(c, "sales");
  made = mongo_create_collection(c, "fresh");
  t(function () { return mongo_insert(c, made, {_id: 1, n: 1}); });
  t(function () { return mongo_count(c, "fresh"); });
  made = mongo_create_collection(c, "sales.orders");
  t(function () { return mongo_collection_name(c, made); });
  t(function () { return mongo_count(c, made); });
  t(function () { return mongo_create_collection(c, "x$y"); });
  t(function () { return mongo_exists_collection(c, "orders"); });
  t(function () { return mongo_exists_collection(c, "sales.none"); });
  t(function () { return mongo_exists_collection(c, "scratch.a"); });
  // Rename onto an existing target: the old name is then empty, the held
  // handle follows to the new name.
  old = mongo_get_collection(c, "old");
  mongo_rename_collection(c, "old", "target");
  t(function () { return mongo_find_hash(c, "target"); });
  t(function () { return mongo_count(c, "old"); });
  t(function () { return mongo_exists_collection(c, "old"); });
  t(function () { return mongo_collection_name(c, old); });
  t(function () { return mongo_find_hash(c, old); });
  t(function () { return mongo_insert(c, "old", {_id: 9}); });
  t(function () { return mongo_find_hash(c, "sales.old"); });
  t(function () { return mongo_rename_collection(c, old, "scratch.moved"); });
  t(function () { return mongo_collection_names(c, scratch).sort(); });
  t(function () { return mongo_rename_collection(c, "stock", "a$b"); });
  t(function () { return mongo_rename_collection(c, "nothing", "other"); });
  // Drop: a missing collection's failure comes back as a String.
  t(function () { return mongo_drop_collection(c, "fresh"); });
  t(function () { return mongo_exists_collection(c, "fresh"); });
  t(function () { return mongo_drop_collection(c, "fresh"); });
  // Dropping the current database leaves none; its handle is refused.
  mongo_drop_db(c, sales);
  t(function () { return mongo_current_db(c); });
  t(function () { return mongo_count(c, "orders"); });
  t(function () { return mongo_use_db(c, sales); });
  t(function () { return mongo_collection_names(c, sales); });
  t(function () { return mongo_count(c, "sales.orders"); });
  t(function () { return mongo_collection_names(c, "sales"); });
  mongo_drop_db(c, "scratch");
  t(function () { return mongo_collection_names(c, scratch); });
  // Handles of a closed Connection are refused.
  other = openDb("mongo", lib, uri);
  gone = mongo_get_database(other, "kept");
  names = mongo_get_collection(other, "kept.x");
  closeDb(other);
  t(function () { return mongo_use_db(c, gone); });
  t(function () { return mongo_count(c, names); });
  t(function () { return mongo_collection_name(c, names); });
  // Nor once a new Connection's handles take the freed places.
  other = openDb("mongo", lib, uri);
  mongo_get_database(other, "kept");
  mongo_get_collection(other, "kept.x");
  t(function () { return mongo_use_db(c, gone); });
  t(function () { return mongo_count(c, names); });
  closeDb(other);
  closeDb(c);
}

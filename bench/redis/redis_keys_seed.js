// The keys of the key-pattern workloads: bench:ids lists 10,000 ids, each
// naming a key bench:k:ID; bench:dids lists 100,000 ids, each naming a key
// bench:d:ID.
function seed(list, prefix, count) {
  var ids = [];
  for (var i = 0; i < count; i++) ids.push(100000 + i);
  var c = openDb("redis", redis_library, redis_url);
  redis_execute(c, "RPUSH " + list, "%1", ids);
  redis_execute(c, "MSET", prefix + "%1 value-%1", ids);
  closeDb(c);
}
function main() {
  seed("bench:ids", "bench:k:", 10000);
  seed("bench:dids", "bench:d:", 100000);
}

var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function f() { console.log("f ran"); return ["ran"]; }
function closes() { closeDb(c); return [1]; }
function exists(keys) {
  var r = [];
  for (var i = 0; i < keys.length; i++) r.push(redis_command(c, "EXISTS %1", [[keys[i]]]));
  return r;
}
function main() {
  c = openDb("redis", lib, url);
  // One key, one DEL; every key of the expansion in one DEL.
  t(function () { return redis_delete(c, "one"); });
  t(function () { return redis_delete(c, "user:[ids]:name"); });
  t(function () { return redis_delete(c, "u:{[]}"); });
  // Bound values name one key each.
  t(function () { return redis_delete(c, "s:%1", ["{f()}", "[ids]", "a:b", "x\"y"]); });
  t(function () { return redis_delete(c, "k:{[%1]}", [[["a", "b\"c"]]]); });
  // A list value with a blank is one key.
  t(function () { return redis_delete(c, "k:[lv]"); });
  t(function () {
    return exists(["s:3", "s:1", "important", "k:x important", "s:a:b", "k:b\"c", "one", "user:3:name"]);
  });
  // Refused before any command goes out.
  t(function () { return redis_delete(c, "s:%1", ["a b"]); });
  t(function () { return redis_delete(c, "s:[ids]:%1"); });
  t(function () { return redis_delete(c, "s:[ids]", [1]); });
  t(function () { return redis_delete(c, "s:[ids]:%1", "a"); });
  t(function () { return redis_delete(c, "s:[ids]:%1", []); });
  t(function () { return redis_delete(c, "s:[ids]:%2", [1]); });
  t(function () { return redis_delete(c, "s:[ids]:%1", [1, [2]]); });
  t(function () { return redis_delete(c, "s:[ids]:%1", [[1], 2]); });
  t(function () { return redis_delete(c, "s:[ids]:%2", [[1, 2], [3]]); });
  t(function () { return redis_delete(c, "s:[ids"); });
  t(function () { return redis_delete(c, "big:" + "x".repeat(64600)); });
  t(function () { return redis_delete(5, "one"); });
  t(function () { return redis_delete(c, "s:%1", closes()); });
  c = openDb("redis", lib, url);
  t(function () { return redis_delete(c, "a:{closeDb(c); [1]}"); });
  t(function () { return redis_delete(c, "one"); });
}

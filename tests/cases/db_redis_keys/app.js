var c;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function f() { console.log("f ran"); return ["ran"]; }
function closes() { closeDb(c); return [1]; }
function main() {
  c = openDb("redis", lib, url);
  // The expansion alone: lists are read, no key is looked at.
  t(function () { return redis_keys(c, "user:[ids]:name"); });
  t(function () { return redis_keys(c, "user:%1:name", [7, 8]); });
  t(function () { return redis_keys(c, "user:%1:name", [[7], [8]]); });
  t(function () { return redis_keys(c, "p:%1:%2:%1", [[1, "a"], [2.5, "b"]]); });
  t(function () { return redis_keys(c, "k:%:%1", ["v"]); });
  t(function () { return redis_keys(c, "one"); });
  t(function () { return redis_keys(c, "x:%1:[orders:$1]", [[1], [2]]); });
  t(function () { return redis_keys(c, "u:{[]}"); });
  t(function () { return redis_keys(c, "k:[lv]"); });
  t(function () { return redis_keys(c, "k:\"%1\""); });
  // A bound value is text of its segment: never script code, segments,
  // brackets or references.
  t(function () { return redis_keys(c, "s:%1", ["{f()}", "[ids]", "a:b", "x\"y", "$1", "'q"]); });
  t(function () { return redis_keys(c, "s:[%1]", ["ids", "ids]", "orders:$1"]); });
  t(function () { return redis_keys(c, "x:{[1,2]}:[orders:$1%1]", [""]); });
  t(function () { return redis_keys(c, "k:{[%1]}", [[["a", "b\"c"]]]); });
  t(function () { return redis_keys(c, "k:{%1}", ["f()", 5, 2.50]); });
  t(function () { return redis_keys(c, "k:{%1}", ["a\\\"b\r\n"])[0] == "k:a\\\"b\r\n"; });
  t(function () { return redis_keys(c, "k:{[%1]}", [[[1, 2.5, "z"]]]); });
  t(function () { return redis_keys(c, "k:{`t%1`}", ["${f()}", "`+f()+`"]); });
  t(function () { return redis_keys(c, "k:{\"ab\".replace(/%1/, \"z\")}", ["a/b"]); });
  t(function () { return redis_keys(c, "k:%1", [[[1, "z"]]]); });
  // Blanks, syntax and binds: each refused before any command goes out.
  t(function () { return redis_keys(c, "us er:1"); });
  t(function () { return redis_keys(c, "user:1 "); });
  t(function () { return redis_keys(c, " user:1"); });
  t(function () { return redis_keys(c, "s:%1", ["a b"]); });
  t(function () { return redis_keys(c, "user:[ids"); });
  t(function () { return redis_keys(c, "user:[ids]x"); });
  t(function () { return redis_keys(c, "user:{[1]"); });
  t(function () { return redis_keys(c, "user:{[1]}x"); });
  t(function () { return redis_keys(c, "x:[orders:$]"); });
  t(function () { return redis_keys(c, "u:{%1}", ["x".repeat(300)]); });
  t(function () { return redis_keys(c, "user:%1"); });
  t(function () { return redis_keys(c, "user:1", [1]); });
  t(function () { return redis_keys(c, "user:%1", 5); });
  t(function () { return redis_keys(c, "user:%1", []); });
  t(function () { return redis_keys(c, "u:%2", [1]); });
  t(function () { return redis_keys(c, "u:%1", ["a", [1]]); });
  t(function () { return redis_keys(c, "k:[ids]:%1", [[1], 2]); });
  t(function () { return redis_keys(c, "k:[ids]:%2", [[1, 2], [1]]); });
  t(function () { return redis_keys(c, "k:[ids]:%", [[1]]); });
  t(function () { return redis_keys(c, "k:[ids]:%1", [null]); });
  t(function () { return redis_keys(c, "k:[ids]:%1", [[[null]]]); });
  t(function () { return redis_keys(c, "k:[ids]:{%1}", [[[true]]]); });
  t(function () { return redis_keys(c, "k:\"%1", [1]); });
  t(function () { return redis_keys(c, ""); });
  t(function () { return redis_keys(c, 5); });
  // Lists and the walk.
  t(function () { return redis_keys(c, "x:[orders:$2]:{[1,2]}"); });
  t(function () { return redis_keys(c, "x:[str]"); });
  // A closed Connection.
  t(function () { return redis_keys(5, "x"); });
  t(function () { return redis_keys(c, "u:%1", closes()); });
  c = openDb("redis", lib, url);
  t(function () { return redis_keys(c, "a:{closeDb(c); [1]}:[ids]"); });
  t(function () { return redis_keys(c, "x"); });
}

var c, ids;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("redis", lib, url);
  // Distinct list values in fetched order; a sort order orders them.
  t(function () { return redis_get(c, "user:[ids]:name", [1, "value"]); });
  t(function () { return redis_get(c, ["user:[ids]:name", "+1"], [1, "Value"]); });
  t(function () { return redis_get(c, ["user:[ids]:name", "-1"], 1); });
  t(function () { return redis_get(c, ["user:[ids]:name", 1], "VALUEs"); });
  // No columns: the value alone; a missing key gives null.
  t(function () { return redis_get(c, "user:[ids]"); });
  t(function () { return redis_get(c, "user:9"); });
  t(function () { return redis_get(c, "  user:1  "); });
  // Two lists: the sort order's segment outermost.
  t(function () { return redis_get(c, "sales:[shops]:[days]", [1, 2]); });
  t(function () { return redis_get(c, ["sales:[shops]:[days]", 2], [1, 2]); });
  t(function () { return redis_get(c, ["sales:[shops]:[days]", ["-2", "+1"]], [1, 2]); });
  // Expression segments: Array order, a value twice, a fixed value.
  t(function () { return redis_get(c, "user:{[1,2]}:name", [1, "value"]); });
  t(function () { return redis_get(c, "user:{[2,1]}:name", [1, "value"]); });
  t(function () { return redis_get(c, "user:{[2,2]}:name", [1, "value"]); });
  ids = [3, 1.5, "x"];
  t(function () { return redis_get(c, ["user:{ids}", "+1"], 1); });
  t(function () { return redis_get(c, "user:{1+2}:name"); });
  t(function () { return redis_get(c, "user:{[]}:name"); });
  // A list named from another segment's value.
  t(function () { return redis_get(c, "x:{[1,2]}:[orders:$1]", [1, 2]); });
  t(function () { return redis_get(c, "x:[orders:$2]:{[1,2]}", [1, 2]); });
  t(function () { return redis_get(c, "x:[orders:$]"); });
  // List values with blanks and quotes are one key each; '%' stays '%'.
  t(function () { return redis_get(c, "user:[odd]:name", [1, "value"]); });
  t(function () { return redis_get(c, "k:50%"); });
  t(function () { return redis_get(c, "empty"); });
  // A 5000-byte key.
  t(function () { return redis_get(c, "big:" + "x".repeat(4996)); });
  // Indexes, syntax and value errors.
  t(function () { return redis_get(c, ["user:[ids]:name", 0]); });
  t(function () { return redis_get(c, ["user:[ids]:name", 3]); });
  t(function () { return redis_get(c, ["user:[ids]:name", [1, "+1"]]); });
  t(function () { return redis_get(c, "user:[ids]:name", 0); });
  t(function () { return redis_get(c, "user:[ids]:name", "1x"); });
  t(function () { return redis_get(c, "us er:1"); });
  t(function () { return redis_get(c, "user:[ids"); });
  t(function () { return redis_get(c, "user:[ids]x"); });
  t(function () { return redis_get(c, "user:{[1]"); });
  t(function () { return redis_get(c, "user:{[1]}x"); });
  t(function () { return redis_get(c, "user:{[null]}"); });
  t(function () { return redis_get(c, "user:{null}"); });
  t(function () { return redis_get(c, "user:{" + " ".repeat(257) + "}"); });
  t(function () { return redis_get(c, "user:[str]"); });
  t(function () { return redis_get(c, []); });
  t(function () { return redis_get(c, [5]); });
  t(function () { return redis_get(c, ""); });
  t(function () { return redis_get(5, "user:1"); });
  t(function () { return redis_get(c, "ids"); });
  // Script code in a segment that closes the Connection stops the statement.
  t(function () { return redis_get(c, "a:{closeDb(c); [1]}:[ids]"); });
  t(function () { return redis_get(c, "user:1"); });
}

var c, values;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function main() {
  c = openDb("redis", lib, url);
  // Rows and flat values; a quoted '%' is no marker.
  console.log(redis_command(c, "SET k %1", [["a"], ["b"]]), " ", redis_command(c, "SET k %1", ["a", "b"]));
  t(function () { return redis_command(c, "SET k %2", ["a", "b"]); });
  console.log(redis_command(c, "SET p \"100%\""), " ", redis_command(c, "GET p"));
  console.log(redis_command(c, "SET '%1' %2", [["q", "r"]]), " ", redis_command(c, "GET '%1'"));
  // Each value one argument, read back as it was.
  values = ["a b", "a\"b", "50%", "x\\y", "", "a" + String.fromCharCode(0) + "b", [1, "x", 2.5], 2.50, 3.0, -7, []];
  for (var i = 0; i < values.length; i++) {
    redis_command(c, "SET v%1 %2", [[i, values[i]]]);
    console.log(redis_command(c, "STRLEN v" + i), " ", redis_command(c, "GET v%1", [i]));
  }
  console.log(redis_command(c, "MSET m:%1 %2 m:%2 %1", [["a b", "c"]]), " ", redis_command(c, "MGET 'm:a b' m:c"));
  // The codes of the statement.
  t(function () { return redis_command(c, ["GET k", 5]); });
  t(function () { return redis_command(c, ["GET k"], ["x"]); });
  t(function () { return redis_command(c, []); });
  t(function () { return redis_command(c, 5); });
  t(function () { return redis_command(c, ""); });
  t(function () { return redis_command(c, "SET k %1"); });
  t(function () { return redis_command(c, "SET k v", ["x"]); });
  t(function () { return redis_command(c, "SET k %1", "x"); });
  t(function () { return redis_command(c, "SET k %1", []); });
  t(function () { return redis_command(c, "SET k %1", ["x", ["y"]]); });
  t(function () { return redis_command(c, "SET k %1", [["x"], "y"]); });
  t(function () { return redis_command(c, "SET k %1 %2", [["x"]]); });
  t(function () { return redis_command(c, "SET k %", [["x"]]); });
  t(function () { return redis_command(c, "SET k %0", [["x"]]); });
  t(function () { return redis_command(c, "SET k %1", [[null]]); });
  t(function () { return redis_command(c, "SET k %1", [[[1, null]]]); });
  t(function () { return redis_command(c, "SET k \"%1", [["x"]]); });
  t(function () { return redis_command(c, "SET k \"v"); });
  t(function () { return redis_command(c, ["SET k \"v"]); });
  // 64513 bytes of command text, bound values included, are not sent.
  t(function () { return redis_command(c, "SET long " + "x".repeat(64504)); });
  t(function () { return redis_command(c, "SET long %1", ["x".repeat(64504)]); });
  // Extra values of a row are not read.
  t(function () { return redis_command(c, "SET k %1", [["x"], ["y", "z"], ["w"]]); });
  console.log(redis_command(c, "GET k"));
}

var c, total = 0, seen = [], texts = [], many = [], i;
function t(f) { try { console.log(f()); } catch (e) { console.log(e.message); } }
function u(f) { try { console.log(f()); } catch (e) { console.log("thrown ", e); } }
function main() {
  c = openDb("mongo", lib, uri);
  t(function () { return record_map(c, ["items", {_id: {"$lt": 3}}, ["a", "b"]], "total += %1 * %2;"); });
  console.log(total);
  t(function () { return record_map(c, ["items", {}, ["a", "b"], {sort: {a: -1}}], "seen.push(%0);"); });
  console.log(seen);
  t(function () { return record_map(c, ["sales.items", {_id: 1}, ["s"]], "texts.push('%1' + %1);"); });
  console.log(texts);
  t(function () { return record_map(c, ["items", {}, ["a"]], "total += %x;"); });
  t(function () { return record_map(c, ["items", {}, ["a"]], 5); });
  t(function () { return record_map(c, ["items", {}], "1;"); });
  t(function () { return record_map(c, "items", "1;"); });
  t(function () { return record_map(c, ["items", 5, ["a"]], "1;"); });
  t(function () { return record_map(c, ["items", {}, []], "1;"); });
  t(function () { return record_map(c, ["items", {}, "a"], "1;"); });
  for (i = 0; i < 257; i++) many.push("f" + i);
  t(function () { return record_map(c, ["items", {}, many], "1;"); });
  many.pop();
  t(function () { return record_map(c, ["items", {_id: 1}, many], "total = %256;"); });
  console.log(total);
  t(function () { return record_map(c, ["items", {}, ["a", 5]], "1;"); });
  t(function () { return record_map(c, ["items", {}, ["a"], 5], "1;"); });
  t(function () { return record_map(c, ["items", {}, ["a"], {bogus: 1}], "1;"); });
  u(function () { return record_map(c, ["items", {}, ["a"]], "throw %1;"); });
  t(function () { return record_map(c, [".items", {}, ["a"]], "1;"); });
  total = 0;
  u(function () { return record_map(c, ["items", {}, ["a"]], "total += %1; if (%1 == 4) throw 'stop at ' + %1;"); });
  console.log(total);
}

var c, p = "sales:[shops]:[days]", total = 0;
function main() {
  c = openDb("redis", lib, url);
  var r = redis_aggregate(c, p, {key: 1, group: 2, sum: value, count: 0, max: value});
  console.log([r.length, r[0][0].length, r[0][1].length, r[0][2].length, r[0][2][599], r[1][0], r[1][2][599], r[1][1] == r[0][1]]);
  r = redis_aggregate(c, p, {key: 1, sum: value, total_count: 0});
  console.log([r[0][0].length, r[0][2], r[1]]);
  r = redis_aggregate(c, p, {key: [1, 2], count: 0, average: value});
  console.log([r.length, r[0][0].length, r[0][2], r[1199]]);
  r = redis_aggregate(c, p, {group: "-2", key: "+1", sum: value});
  console.log([r[1][0], r[1][1].substring(0, 24), r[1][2].slice(0, 4)]);
  r = redis_get(c, p, [1, 2, value]);
  console.log([r.length, r[0][0].length, r[0][2].length, r[1199]]);
  r = record_hash(c, "sales:a:[days]", [2, value]);
  console.log([r.d1, r.d600]);
  record_map(c, p, "total += %$.length + %1.length;");
  console.log([total]);
}

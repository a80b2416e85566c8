console.log("init ", typeof i);
function main() {
  console.log(i, n, f, s, lenient, arr[1], h.k, h.r[0], as['x'], as[3]);
  sendToFront("arr", arr);
  sendToFront("h", h);
  console.log(typeof nowhere, typeof late);
}

// the client's copy
function b() {
  return "from the client";
}

function b() {
  return "from disk";
}

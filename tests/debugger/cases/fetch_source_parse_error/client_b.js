function b() {
  return (1;
}

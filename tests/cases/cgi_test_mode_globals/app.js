function main() { sendToFront("a", a); sendToFront("b", b); }

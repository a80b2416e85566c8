function main() {
  sendToFront("d", new Date(2024, 0, 2, 3, 4, 5));
  sendToFront("m", new Date(2024, 0, 2, 3, 4, 5, 5));
  sendToFront("l", [new Date(2024, 0, 2, 3, 4, 5)]);
}

function main() { sendToFront("x", 1); var n = 1; n(); }

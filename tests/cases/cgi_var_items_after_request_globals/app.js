function main() { sendToFront("v", v); }

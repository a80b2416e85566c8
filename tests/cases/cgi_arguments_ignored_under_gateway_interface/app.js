function main() { sendToFront("m", 1); }
function other() { sendToFront("o", 2); }

function main() { try { var n = 1; n(); } catch (e) { sendToFront("code", e.name); } }

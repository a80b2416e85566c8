function main() { sendToFront("client_ip", client_ip); }

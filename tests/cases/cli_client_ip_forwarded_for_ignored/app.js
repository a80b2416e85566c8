function main() { console.log(client_ip); }

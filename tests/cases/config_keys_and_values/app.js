function main() { console.log(a, b); }

function main() { console.log(who); }

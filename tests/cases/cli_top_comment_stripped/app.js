function main() { console.log("main"); }

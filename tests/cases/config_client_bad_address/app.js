function main() { console.log("ran"); }

function main() { console.log("from include"); }

function main() { console.log("here"); }

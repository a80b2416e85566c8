function main() { console.log("main"); }
function other() { console.log("other"); }

console.log("c");
function main() { console.log("main ", s); }

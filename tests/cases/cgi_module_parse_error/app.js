function main() {}
var = ;

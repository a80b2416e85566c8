function main() { throw "abc"; }

function main() { throw 5; }

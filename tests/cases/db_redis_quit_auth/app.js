function main() {
  // Neither the reply nor the journal shows the password.
  openDb("redis", lib, url);
}

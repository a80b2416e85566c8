function main() {
  var db = openDb("sqlite", lib, file);
  execute(db, "create table notes (id integer primary key, note text)");
  // The request's global reaches the database only through a placeholder:
  // its quotes and ":{...}" are data.
  execute(db, "insert into notes (note) values (:note)");
  sendToFront("notes", select(db, "select id, note from notes"));
  closeDb(db, "commit");
  // Left open: rolled back when the request ends, after the reply.
  var open = openDb("sqlite", lib, file.split("/").join("\\"));
  execute(open, "insert into notes (note) values ('rolled back')");
  sendToFront("count", selectInto(open, "select count(*) from notes", count));
  sendToFront("seen", count);
}
var count;

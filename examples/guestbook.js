// A small guest book on an SQLite file. The request's global `note` reaches
// the database through a placeholder (SQL texts are script code, never
// built from request data); the notes are read back, sent to the front end,
// and the transaction is committed.
function main() {
  var db = openDb("sqlite", sqlite_library, guestbook_file);
  execute(db, "create table if not exists notes (id integer primary key, note text)");
  execute(db, "insert into notes (note) values (:note)");
  sendToFront("notes", select(db, "select id, note from notes order by id"));
  closeDb(db, "commit");
}

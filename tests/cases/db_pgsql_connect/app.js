var full, host;
function t(f) { try { f(); } catch (e) { console.log(e.message); } }
function main() {
  full = server + "; pwd=" + password;
  // A library without libpq's entry points; then libpq binds.
  t(function () { openDb("pgsql", "libsqlite3.so.0", full); });
  // Keys missing or empty, in their order, before any attempt.
  t(function () { openDb("pgsql", lib, ""); });
  t(function () { openDb("pgsql", lib, "host=127.0.0.1"); });
  t(function () { openDb("pgsql", lib, "host=127.0.0.1;port=1"); });
  t(function () { openDb("pgsql", lib, "host=127.0.0.1;port=1;db=x"); });
  t(function () { openDb("pgsql", lib, "host=127.0.0.1;port=1;db=x;user=u"); });
  t(function () { openDb("pgsql", lib, server + ";pwd="); });
  t(function () { openDb("pgsql", lib, server + ";pwd=  ;host="); });
  host = "";
  while (host.length < 98) host += "h";
  t(function () { openDb("pgsql", lib, "host=" + host + ";" + full); });
  t(function () { openDb("pgsql", lib, full + ";user=" + host.substring(1)); });
  // A wrong password: the server's message names host, port and user.
  t(function () { openDb("pgsql", lib, server + ";pwd=not-the-Secret-7"); });
  // Keys in any case and order, blanks around them; the session is UTF8
  // although the environment asks for SJIS.
  var c = openDb("PostgreSQL", lib, " PWD = " + password + " ;" + server);
  console.log(typeof c, " ", c instanceof Connection);
  console.log(select(c, "select current_setting('client_encoding'), '東京', :{'東' + '京'}"));
  execute(c, "create table t(name varchar(20))");
  execute(c, "insert into t values(:{'東京'})");
  console.log(select(c, "select name, length(name), octet_length(name) from t"));
  closeDb(c, "commit");
}

// Prepared statements of the PostgreSQL driver.
#include "database/postgres/pgsql_statements.h"

#include <cstdio>
#include <cstdlib>

#include "database/binds.h"
#include "database/connections.h"
#include "database/sql_compiler.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Names, prepares and executes PostgreSQL statements through the function table pq. A name must be
// prepared on a connection before it can be executed there, with a pg_parameters filled in
// between. One counter serves all the name formats, so the number alone tells statements apart.
uint32_t statement_counter = 0;

const char* const statement_formats[] = {"bind_01_%u", "bind_02_%u", "select_%u"};

// Every select parameter is typed varchar.
struct varchar_types {
  uint32_t oids[256];
  varchar_types() {
    for (uint32_t& oid : oids) oid = pg_type_varchar;
  }
};
const varchar_types select_types;

}  // namespace

PGconn* pgsql_handle(const Connection* c) { return static_cast<PGconn*>(c->handles[0]); }

void raise_pgsql(uint32_t code, const char* call, PGconn* conn) {
  raise_eval_error(code, "%s(%s)", call, pq.errorMessage(conn));
}

int32_t pg_result::affected_rows() const {
  const char* tuples = pq.cmdTuples(r_);
  return tuples != nullptr ? std::atoi(tuples) : 0;
}

void pgsql_statement_name(statement_use use, char* name) {
  ++statement_counter;
  // The enum value indexes statement_formats, so both must keep the same order. Starting from 0, a
  // bind1 statement is named bind_01_1 and a select after it select_2.
  std::snprintf(name, statement_name_size, statement_formats[static_cast<int>(use)], statement_counter);
}

// Entries of the other category stay untouched, so SQL mixing both needs a call for each; count
// covers all placeholders either way. With base 10, index 2 within the category reads slot 12.
void pg_parameters::fill(const sql_object& sql, const bind_buffer& binds, bool numbered, uint32_t base) {
  count = sql.placeholder_count;
  for (uint32_t i = 0; i < sql.placeholder_count; i++) {
    if ((sql.category[i] == category_numbered) != numbered) continue;
    uint32_t slot = base + sql.index_in_category[i];
    values[i] = binds.value(slot);
    lengths[i] = static_cast<int>(binds.lengths[slot]);
  }
}

void pgsql_prepare(PGconn* conn, const char* name, const sql_object& sql, bool varchar_types,
                   uint32_t code, const char* call) {
  pg_result r(pq.prepare(conn, name, sql.text, sql.placeholder_count, varchar_types ? select_types.oids : nullptr));
  if (r.status() != pg_command_ok) raise_pgsql(code, call, conn);
}

PGresult* pgsql_exec_prepared(PGconn* conn, const char* name, const pg_parameters& p) {
  // Without a format array libpq takes every parameter as text.
  return pq.execPrepared(conn, name, p.count, p.values, p.lengths, nullptr, 0);
}

}  // namespace zolk

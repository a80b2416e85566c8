// The OCI selects: rows in every select mode, and the aggregate's rows.
#pragma once

#include <cstdint>

#include "database/row_record.h"

namespace zolk {

struct Connection;
struct sql_object;
struct bind_buffer;
struct aggregate_state;
struct aggregate_slot;

int32_t oci_exec_select(Connection* c, const sql_object& sql, select_mode mode, const bind_buffer& binds,
                        row_record* record, void* target);
void oci_exec_select_aggregate(Connection* c, const sql_object& sql, aggregate_state* state,
                               const bind_buffer& binds);

// 0 gives Integer 0, a value within 1e-7 above a whole number (in its
// absolute value) that whole number (a Float beyond 32 bits), any other a
// Float.
void oci_number_cell(double x, aggregate_slot* slot);

}  // namespace zolk

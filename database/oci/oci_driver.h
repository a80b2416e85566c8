// The OCI driver (db_kind 2): five client handles per Connection (the
// environment, error, server, service context and session); every bind and
// every column is character data, placeholders bound by position.
//
// Each operation allocates its own statement handle and frees it on every
// way out. Oracle reports no affected rows: each execute returns 0. Codes:
// connect 3200-3225 and the character set's 3315-3365; close 3230 (a
// refused commit, after a rollback and close), 3240, 3245; binds 3250;
// execute 3255-3310; selects 3315-3365, 3235 for a cut value and 3333.
#pragma once

#include "database/driver_dispatch.h"

namespace zolk {

extern const db_driver oci_driver;

}  // namespace zolk

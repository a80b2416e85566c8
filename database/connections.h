// Database connections as the request host sees them: the rollback at the
// end of every run.
#pragma once

namespace zolk {

// Rolls back and closes every open database connection; while no statement
// opens one there is nothing to close.
inline void close_all_rollback() {}

}  // namespace zolk

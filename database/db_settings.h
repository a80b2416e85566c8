// What the drivers read of the configuration file, set by the host once the
// file has been read.
#pragma once

#include <cstdint>

namespace zolk {

struct db_settings {
  // The COMMAND lines, sent in order on every new Redis connection.
  char* const* commands;
  const uint32_t* command_lengths;
  uint32_t command_count;
};
inline db_settings g_db_settings = {};

}  // namespace zolk

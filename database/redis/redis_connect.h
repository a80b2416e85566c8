// The Redis driver's Connection (db_kind 7): its hiredis context, connect
// and close.
#pragma once

#include <cstdint>

#include "database/driver_dispatch.h"

namespace zolk {

struct Connection;
struct redis_context;

redis_context* redis_context_of(const Connection* c);

// Parses scheme://host/port (EVAL 6010, 6015, 6020), binds the library
// when needed, connects (6030, 6025) and sends the COMMAND lines: an ERROR
// reply to one ends the connect with 6025 naming the line's first word and
// the server's text. A failed connect frees its context.
void redis_connect(Connection* c, const char* library, const char* connect_text);

// Frees the context (closeDb and the end of the run alike).
void redis_close(Connection* c);

// The driver's operations, for the table of drivers.
extern const db_driver redis_driver;

}  // namespace zolk

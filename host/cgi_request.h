// The CGI road of one request: the request read and decoded, the token
// tested, the TOP statement run against the modules.
#pragma once

#include "host/token.h"

namespace zolk {

// TOKEN_KEY, TIME_INTERVAL and the client address of the configuration.
token_settings configured_token();

// After start-up: reads the body (or the test-mode argument), decodes its
// records, tests the token, checks that a TOP statement (1800) and a module
// (1805) were given, loads the modules when no global-variable record did,
// binds the globals, initialises the modules and runs the TOP call; then the
// summary_record and the exit sequence. Errors reach the caller's frame 0.
[[noreturn]] void cgi_request_run(const token_settings& token);

}  // namespace zolk
